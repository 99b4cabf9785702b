/*
 * Stores a control's size limits and the padding of its four sides, publishes them as properties
 * and reports changes through OnChange. The setters do nothing when the value stays the same;
 * Assign copies the four values first and then notifies once, without comparing. Limits are kept
 * as given, while padding is held between 0 and cMaxPadding.
 */
#include "platform/vcl/SizeConstraints.h"

#include <algorithm>

#include "platform/rtl/TypInfo.h"

// The declared defaults have to match the fields' initial values, since a property omitted as
// default keeps what the new object started with.
const TPublishedInfo* TSizeConstraints::QxPublishedInfo() {
    return QxPublish<TSizeConstraints>([](TPublisher<TSizeConstraints>& p) {
        p.Property(u"MaxHeight", &TSizeConstraints::MaxHeight, &TSizeConstraints::SetMaxHeight).Default(0);
        p.Property(u"MaxWidth", &TSizeConstraints::MaxWidth, &TSizeConstraints::SetMaxWidth).Default(0);
        p.Property(u"MinHeight", &TSizeConstraints::MinHeight, &TSizeConstraints::SetMinHeight).Default(0);
        p.Property(u"MinWidth", &TSizeConstraints::MinWidth, &TSizeConstraints::SetMinWidth).Default(0);
    });
}

void TSizeConstraints::Assign(TPersistent* source) {
    // The fields are copied directly, not through the setters, so the handler does not see a
    // half-copied set. A null source or one of another class goes to the base.
    if (auto* c = dynamic_cast<TSizeConstraints*>(source)) {
        fMaxHeight = c->fMaxHeight;
        fMaxWidth = c->fMaxWidth;
        fMinHeight = c->fMinHeight;
        fMinWidth = c->fMinWidth;
        Changed();
        return;
    }
    TPersistent::Assign(source);
}

void TSizeConstraints::Changed() { OnChange(this); }

// Returning early also ends the recursion when a handler writes the same value back.
void TSizeConstraints::SetMaxHeight(Integer AValue) {
    if (AValue == fMaxHeight) return;
    fMaxHeight = AValue;
    Changed();
}

void TSizeConstraints::SetMaxWidth(Integer AValue) {
    if (AValue == fMaxWidth) return;
    fMaxWidth = AValue;
    Changed();
}

void TSizeConstraints::SetMinHeight(Integer AValue) {
    if (AValue == fMinHeight) return;
    fMinHeight = AValue;
    Changed();
}

void TSizeConstraints::SetMinWidth(Integer AValue) {
    if (AValue == fMinWidth) return;
    fMinWidth = AValue;
    Changed();
}

const TPublishedInfo* TPadding::QxPublishedInfo() {
    return QxPublish<TPadding>([](TPublisher<TPadding>& p) {
        p.Property(u"Left", &TPadding::Left, &TPadding::SetLeft).Default(0);
        p.Property(u"Top", &TPadding::Top, &TPadding::SetTop).Default(0);
        p.Property(u"Right", &TPadding::Right, &TPadding::SetRight).Default(0);
        p.Property(u"Bottom", &TPadding::Bottom, &TPadding::SetBottom).Default(0);
    });
}

void TPadding::Assign(TPersistent* source) {
    if (auto* p = dynamic_cast<TPadding*>(source)) {
        fLeft = p->fLeft;
        fTop = p->fTop;
        fRight = p->fRight;
        fBottom = p->fBottom;
        OnChange(this);
        return;
    }
    TPersistent::Assign(source);
}

// Clamped before comparing: -5 on a side that is 0 becomes 0 and raises no event.
void TPadding::Set(Integer& side, Integer v) {
    v = std::clamp(v, 0, cMaxPadding);
    if (v == side) return;
    side = v;
    OnChange(this);
}
