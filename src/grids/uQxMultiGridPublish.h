// The runs of published properties that every multi-grid column class writes in the same order; each class
// calls them between its own properties, so that its form-file order stays its own.
#pragma once

#include "platform/rtl/TypInfo.h"

// Hint, Width (the class's default), Height, Layout, Line, Order, Elastic.
template <class C> void PublishColumnPlacement(TPublisher<C>& p, Integer ADefaultWidth) {
    p.Property(u"Hint", &C::Hint, &C::SetHint);
    p.Property(u"Width", &C::Width, &C::SetWidth).Default(ADefaultWidth);
    p.Property(u"Height", &C::StoredHeight, &C::SetHeight).Default(19);
    p.Property(u"Layout", &C::Layout, &C::SetLayout).Default(0);
    p.Property(u"Line", &C::Line, &C::SetLine).Default(0);
    p.Property(u"Order", &C::Order, &C::SetOrder).Default(0);
    p.Property(u"Elastic", &C::Elastic, &C::SetElastic).Default(false);
}

// The text, header, character, data and completion events (the user-action event only where the class has it).
template <class C> void PublishColumnEvents(TPublisher<C>& p, bool AUserAction) {
    p.Property(u"OnGetTextEvent", &C::OnGetTextEvent, &C::OnGetTextEvent);
    p.Property(u"OnSetTextEvent", &C::OnSetTextEvent, &C::OnSetTextEvent);
    if (AUserAction) p.Property(u"OnUserActionEvent", &C::OnUserActionEvent, &C::OnUserActionEvent);
    p.Property(u"OnHeaderClick", &C::OnHeaderClick, &C::OnHeaderClick);
    p.Property(u"IsValidCharEvent", &C::IsValidCharEvent, &C::IsValidCharEvent);
    p.Property(u"OnDataChangeEvent", &C::OnDataChangeEvent, &C::OnDataChangeEvent);
    p.Property(u"OnChangeEvent", &C::OnChangeEvent, &C::OnChangeEvent);
    p.Property(u"OnCompletionEvent", &C::OnCompletionEvent, &C::OnCompletionEvent);
}
