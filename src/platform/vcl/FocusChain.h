#pragma once
// The focus moving between windows of the control tree, as the platform's forms move it: CM_EXIT goes to each
// window that the focus leaves, from the focused one up to (not including) the common parent with the new one;
// CM_ENTER likewise down to the new one. A top-level window is left or entered only when it has the focus itself.
#include <functional>

class TControl;
class TWinControl;

// True when Outer is Inner or one of its parents.
bool ContainsControl(const TControl* outer, const TControl* inner);
// Before the focus moves from the focused window From to To: CM_EXIT to each window it leaves, innermost first.
// False when the move is no longer wanted after one of them (it took the focus meanwhile); an exception passes on.
bool LeaveFocusFor(TWinControl* from, TWinControl* to, const std::function<bool()>& stillWanted);
// True while windows are being left before a focus change.
bool FocusBeingLeft();
// After the focus change that LeaveFocusFor prepared (or its refusal): the windows it left may be left anew.
void ForgetLeftWindows();
