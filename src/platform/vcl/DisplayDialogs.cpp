// Questions of the interaction layer (message boxes, choices, lists, texts) asked in windows on the display:
// a small form made for the question, shown modally and read back.
#include <memory>

#include "platform/vcl/Display.h"
#include "platform/vcl/MessageBox.h"
#include "platform/vcl/StdCtrls.h"

namespace {

constexpr Integer cMargin = 12, cWidth = 440, cButtonWidth = 88, cButtonHeight = 26;

// The form of one question: its text, what it asks for, and its buttons from the right.
class TDisplayQuestionForm : public TForm {
    QX_CLASS(TDisplayQuestionForm, TForm)
public:
    TLabel* Prompt = nullptr;
    TEdit* Edit = nullptr;
    TListBox* List = nullptr;

    TDisplayQuestionForm(const String& caption, const String& text) : TForm(nullptr) {
        SetName(u"DisplayQuestion");
        SetCaption(caption);
        SetBorderStyle(bsDialog);
        SetPosition(poScreenCenter);
        Prompt = new TLabel(this);
        Prompt->SetName(u"Prompt");
        Prompt->SetParent(this);
        Prompt->SetShowAccelChar(false);
        Prompt->SetWordWrap(true);
        Prompt->SetAutoSize(false);
        Prompt->SetCaption(text);
        // as high as the text needs
        TRect r(0, 0, cWidth - 2 * cMargin, 0);
        TBitmap measure(1, 1);
        measure.Canvas()->Font()->Assign(Prompt->Font());
        DrawText(measure.Canvas()->Handle(), text, r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        Prompt->SetBounds(cMargin, cMargin, cWidth - 2 * cMargin, std::max<Integer>(r.Height(), 17));
        fBottom = Prompt->Top() + Prompt->Height() + cMargin;
    }

    void AddEdit(const String& value) {
        Edit = new TEdit(this);
        Edit->SetName(u"Edit");
        Edit->SetParent(this);
        Edit->SetBounds(cMargin, fBottom, cWidth - 2 * cMargin, 23);
        Edit->SetText(value);
        fBottom += 23 + cMargin;
    }

    void AddList(const std::vector<String>& items, Integer selected) {
        List = new TListBox(this);
        List->SetName(u"List");
        List->SetParent(this);
        for (const String& item : items) List->Items()->Add(item);
        List->SetBounds(cMargin, fBottom, cWidth - 2 * cMargin,
                        std::min<Integer>(240, std::max<Integer>(3, static_cast<Integer>(items.size())) * List->ItemHeight() + 4));
        List->SetItemIndex(selected >= 0 && selected < static_cast<Integer>(items.size()) ? selected : -1);
        fBottom += List->Height() + cMargin;
    }

    // Buttons as (modal result, caption), from the left; the default one has the focus unless an edit or
    // a list (first in the tab order) takes it.
    void AddButtons(const std::vector<std::pair<Integer, String>>& buttons, size_t defaultIndex, Integer cancel) {
        Integer x = cWidth - cMargin - static_cast<Integer>(buttons.size()) * (cButtonWidth + 6) + 6;
        for (size_t i = 0; i < buttons.size(); ++i) {
            auto* b = new TButton(this);
            b->SetName(u"Button" + IntToStr(buttons[i].first));
            b->SetParent(this);
            b->SetCaption(buttons[i].second);
            b->SetBounds(x, fBottom, cButtonWidth, cButtonHeight);
            b->SetModalResult(buttons[i].first);
            b->SetDefault(i == defaultIndex);
            b->SetCancel(buttons[i].first == cancel);
            // the form focuses the first of its tab order when it shows
            if (i == defaultIndex && !Edit && !List) b->SetTabOrder(0);
            x += cButtonWidth + 6;
        }
        SetClientSize(cWidth, fBottom + cButtonHeight + cMargin);
    }

private:
    Integer fBottom = 0;
};

// The button that Escape clicks: Cancel where the box has one; a box with nothing but OK is closed by
// Escape too, as the platform's box is.
Integer CancelOf(const std::vector<std::pair<Integer, String>>& buttons) {
    for (const auto& [id, label] : buttons)
        if (id == IDCANCEL) return IDCANCEL;
    return buttons.size() == 1 && buttons[0].first == IDOK ? IDOK : 0;
}

} // namespace

Integer AskButtonsOnDisplay(const String& caption, const String& text,
                            const std::vector<std::pair<Integer, String>>& buttons, size_t defaultIndex) {
    TDisplayQuestionForm form(caption, text);
    form.AddButtons(buttons, defaultIndex, CancelOf(buttons));
    return form.ShowModal();
}

bool AskOnDisplay(const TInteractionQuestion& q, String* AText, Integer& AResult) {
    if (!DisplayActive()) return false;
    const String caption = q.Caption.empty() ? ApplicationTitle() : q.Caption;
    if (q.Kind == TInteractionKind::ikMessageBox) {
        const auto buttons = MessageBoxButtons(static_cast<Cardinal>(q.Buttons));
        const size_t def = q.DefaultButton >= 1 && q.DefaultButton <= static_cast<Integer>(buttons.size())
                               ? static_cast<size_t>(q.DefaultButton - 1)
                               : 0;
        AResult = AskButtonsOnDisplay(caption, q.Text, buttons, def);
        return true;
    }
    const std::vector<std::pair<Integer, String>> okCancel{{mrOk, u"OK"}, {mrCancel, u"Storno"}};
    switch (q.Input) {
    case TInteractionInput::iiText: {
        // the text ends with the value for those who see no edit (the terminal): the window has one
        String prompt = q.Text;
        const String shown = u"\r\n" + q.Value;
        if (prompt.size() >= shown.size() && prompt.compare(prompt.size() - shown.size(), shown.size(), shown) == 0)
            prompt.resize(prompt.size() - shown.size());
        TDisplayQuestionForm form(caption, prompt);
        form.AddEdit(q.Value);
        form.AddButtons(okCancel, 0, mrCancel);
        AResult = form.ShowModal();
        if (AResult == mrOk && AText) *AText = form.Edit->Text();
        return true;
    }
    case TInteractionInput::iiChoice:
    case TInteractionInput::iiList: {
        // the answer is the chosen line, -1 for none
        TDisplayQuestionForm form(caption, q.Text);
        form.AddList(q.Items, q.DefaultButton);
        form.AddButtons(okCancel, 0, mrCancel);
        AResult = form.ShowModal() == mrOk ? form.List->ItemIndex() : -1;
        return true;
    }
    case TInteractionInput::iiNone:
    default: {
        // a dialog known only by its name: it can be confirmed or cancelled
        TDisplayQuestionForm form(caption, q.Text);
        form.AddButtons(okCancel, 0, mrCancel);
        AResult = form.ShowModal();
        return true;
    }
    }
}

namespace {
// Questions go to windows whenever the process has a display and no script answers them.
const bool gInstalled = [] {
    SetWindowInteraction(&AskOnDisplay);
    return true;
}();
} // namespace
