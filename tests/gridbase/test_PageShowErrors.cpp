// A sheet whose OnShow raises: the page control still shows one page, and the error of a click on a tab
// stays with the application.
#include <gtest/gtest.h>

#include "gridbase/uVclComCtrls.h"
#include "platform/vcl/AppExceptions.h"
#include "platform/vcl/Forms.h"

namespace {

// Packs the point as mouse messages carry it, y in the high word and x in the low one: x 15, y 7
// gives 0x0007000F. The mask on x keeps a negative x from setting the bits of y.
LPARAM AtInPageShowErrors(Integer x, Integer y) { return LPARAM(((y & 0xFFFF) << 16) | (x & 0xFFFF)); }

struct TSheetEvents : TObject {
    std::vector<String> Heard;
    void RaiseOnShow(TObject*) { throw Exception(u"Adresa sa nedá načítať"); }
    void OnException(TObject*, Exception* e) { Heard.push_back(e->Message()); }
};

struct PageShowErrors : ::testing::Test {
    TSheetEvents events;
    TForm* form = nullptr;
    TQVclPageControl* pages = nullptr;
    // The form owns the sheets, so these pointers are good only until TearDown deletes it.
    std::vector<TQvclTabSheet*> sheets;
    void SetUp() override {
        form = new TForm();
        form->SetBounds(0, 0, 500, 300);
        pages = new TQVclPageControl(form);
        pages->SetParent(form);
        pages->SetBounds(10, 10, 400, 220);
        for (const char16_t* caption : {u"Doklad", u"Banka", u"Adresa"}) {
            auto* sheet = new TQvclTabSheet(form);
            sheet->SetCaption(caption);
            sheet->SetPageControl(pages);
            sheets.push_back(sheet);
        }
        // Set before the form shows, yet nothing raises in SetUp: the page that opens is the
        // first, not this one.
        sheets[2]->OnShow = TNotifyEvent(&events, &TSheetEvents::RaiseOnShow);
        form->Show();
    }
    void TearDown() override {
        // The handler is application-wide and may point at events, which dies with the fixture, so
        // it is cleared here.
        SetApplicationOnException(TExceptionEvent());
        delete form;
    }
    // Collects every visible sheet, so comparing with a list of one also proves that the others
    // are hidden.
    std::vector<TQvclTabSheet*> Visible() const {
        std::vector<TQvclTabSheet*> shown;
        for (TQvclTabSheet* s : sheets)
            if (s->Visible()) shown.push_back(s);
        return shown;
    }
};

} // namespace

TEST_F(PageShowErrors, ARaisingOnShowLeavesOnePageShownAndTheTabsOnIt) {
    ASSERT_EQ(pages->ActivePage(), sheets[0]);
    // called by a program: the error goes to the application, the switch is made
    EXPECT_NO_THROW(pages->SetActivePage(sheets[2]));
    EXPECT_EQ(Visible(), std::vector<TQvclTabSheet*>{sheets[2]});
    EXPECT_EQ(pages->ActivePage(), sheets[2]);
    EXPECT_EQ(pages->TabIndex(), 2);
    // and it goes on working
    pages->SetActivePage(sheets[1]);
    EXPECT_EQ(Visible(), std::vector<TQvclTabSheet*>{sheets[1]});
}

TEST_F(PageShowErrors, AClickOnTheTabOfARaisingPageGoesToTheApplication) {
    SetApplicationOnException(TExceptionEvent(&events, &TSheetEvents::OnException));
    const TRect tab = pages->TabRect(2);
    // SendMessage returns only after the click is handled, so an error let through would surface
    // in this call.
    EXPECT_NO_THROW(SendMessage(pages->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, AtInPageShowErrors(tab.Left + 5, tab.Top + 5)));
    SendMessage(pages->Handle(), WM_LBUTTONUP, 0, AtInPageShowErrors(tab.Left + 5, tab.Top + 5));
    // One entry exactly: press and release together raise the handler once.
    EXPECT_EQ(events.Heard, std::vector<String>{u"Adresa sa nedá načítať"});
    EXPECT_EQ(Visible(), std::vector<TQvclTabSheet*>{sheets[2]});
    EXPECT_EQ(pages->ActivePage(), sheets[2]);
    const TRect first = pages->TabRect(0);
    // The press alone switches the page; no release is sent before the check.
    SendMessage(pages->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, AtInPageShowErrors(first.Left + 5, first.Top + 5));
    EXPECT_EQ(Visible(), std::vector<TQvclTabSheet*>{sheets[0]});
    EXPECT_EQ(events.Heard.size(), 1u);
}
