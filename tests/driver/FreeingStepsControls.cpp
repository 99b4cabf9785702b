// Steps and unreached events of buttons, edits, combo boxes, panels, labels, actions and forms.
#include "FreeingSteps.h"

namespace freeing {

void AddControlSteps(TSteps&) {}

void AddControlNotReached(TLeftOuts& AList) {
#define KB_WHEEL "no headless sequence turns a wheel or makes a gesture"
    AList.insert(AList.end(), {
                                  {u"", u"OnMouseWheel", KB_WHEEL},
                                  {u"", u"OnMouseWheelUp", KB_WHEEL},
                                  {u"", u"OnMouseWheelDown", KB_WHEEL},
                                  {u"", u"OnGesture", KB_WHEEL},
                                  {u"", u"OnMouseWheel (unpublished)", KB_WHEEL},
                                  {u"", u"OnMouseWheelUp (unpublished)", KB_WHEEL},
                                  {u"", u"OnMouseWheelDown (unpublished)", KB_WHEEL},
                              });
#undef KB_WHEEL
}

} // namespace freeing
