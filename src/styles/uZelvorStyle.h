// The framework's style class: the style services over "Zelvor_Varn.vsf" with its own header sort arrows,
// push-button captions laid out line by line, popup-menu item texts drawn as label texts, window captions
// that keep their place above the window and a defaulted push button drawn pressed.
#pragma once

#include "styles/uStyleEngine.h"

class TQxZelvorStyle : public TQxFriendlyCustomStyle {
    QX_CLASS(TQxZelvorStyle, TQxFriendlyCustomStyle)
public:
    // Loads the style file into the loaded style; errors of the file or of the load reach the caller. False
    // when the file holds no style (the style in use stays).
    bool LoadSourceFromFile(const String& fileName);

    TThemedElementDetails GetElementDetails(TThemedButton detail) override;
    // The style has no explorer bar or start panel: they are drawn as a push button and a panel.
    TThemedElementDetails GetElementDetails(TThemedExplorerBar detail) override;
    TThemedElementDetails GetElementDetails(TThemedStartPanel detail) override;
    using TQxFriendlyCustomStyle::GetElementDetails;
    bool DrawText(HDC dc, const TThemedElementDetails& details, const String& text, TRect& r, Cardinal flags,
                  const TStyleTextOptions& options, Integer dpi) override;
    bool GetElementContentRect(HDC dc, const TThemedElementDetails& details, const TRect& bounding,
                               TRect& content) override;

protected:
    bool DrawElementInPlace(HDC dc, const TThemedElementDetails& details, TRect& r, const TRect* clipRect,
                            Integer dpi) override;

private:
    bool DrawHeaderSortArrow(HDC dc, const TThemedElementDetails& details, const TRect& r);
    bool DrawElementText(HDC dc, const TThemedElementDetails& details, const String& text, const TRect& r,
                         Cardinal flags, TColor textColor);
    void DrawButtonCaption(TCanvas* canvas, const TSeTextInfo& text, const String& objectName);
    bool DrawWindowCaptionText(HDC dc, const TThemedElementDetails& details, const String& text, const TRect& r,
                               Cardinal flags, const TStyleTextOptions& options, Integer dpi);
};

// Text laid out as the style's text with every line of a wrapped text centred or right-aligned within its
// block.
void DrawAlignedText(TCanvas* canvas, const TSeTextInfo& text);
