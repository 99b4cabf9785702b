/*
 * Publishes SuppressIconAndTitle with the default false, which has to match the field's initial
 * value.
 */
#include "styles/uQCLForm.h"

#include "platform/rtl/TypInfo.h"

const TPublishedInfo* TQCLForm::QxPublishedInfo() {
    return QxPublish<TQCLForm>([](TPublisher<TQCLForm>& p) {
        p.Property(u"SuppressIconAndTitle", &TQCLForm::SuppressIconAndTitle, &TQCLForm::SetSuppressIconAndTitle)
            .Default(false);
    });
}
