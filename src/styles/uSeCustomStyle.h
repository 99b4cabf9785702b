// The drawing interface of a loaded style: for every element kind whether the style defines it, whether it is
// see-through, its client rectangle, and how it, its text and its glyph are drawn; besides the style's colour,
// system colour and font tables, metrics and options. The base answers are the fallbacks of the loaded style.
#pragma once

#include <memory>

#include "styles/uSeStyleTables.h"
#include "styles/uSeTypes.h"

// Methods here take TStream by pointer, so a forward declaration is enough; code that calls into
// the stream has to include its full definition.
class TStream;

// Returned by value from GetStyleConfig, so a caller gets its own copy and changing it has no
// effect on the style. A default-constructed config has all three flags false and claims neither
// loading nor storing; a style that supports either has to set the flag itself.
struct TSeStyleConfig {
    bool Building = false;
    bool CanStore = false;
    bool CanLoad = false;
    // The two strings are independent of the flags above, so CanLoad can be true while the filter
    // or the extension is still empty.
    String DialogFilter;
    String DefaultExt;
};

// None of the virtual methods declared here is pure, so a concrete style overrides just the
// element kinds it handles and inherits the fallback for the rest. An override must repeat the
// parameter list exactly and should carry the override keyword, because a mismatch otherwise
// declares a new method and the fallback keeps being called. With two bases, a pointer to the
// style may change its address when converted to TSeStyleOwner, so such pointers must not travel
// through an untyped pointer.
class TSeCustomStyle : public TPersistent, public TSeStyleOwner {
    QX_CLASS(TSeCustomStyle, TPersistent)
public:
    // While this constructor runs, virtual calls reach the versions of this class and not those of
    // a derived style, which also holds for a table that calls back to its owner at that time.
    TSeCustomStyle();
    // After the destructor body the members go in reverse order of declaration: FOptions first,
    // then FMetrics, FDrawing, FSysColors, the two strings, FFonts and at last FColors. The
    // override makes deletion through a base pointer reach the derived style.
    ~TSeCustomStyle() override;
    // The unique_ptr members make the implicit copy constructor and copy assignment unavailable,
    // so the contents of one style reach another through this method and not through plain C++
    // copying. The source is any TPersistent, so its real type has to be checked before style data
    // is read from it.
    void Assign(TPersistent* source) override;

    virtual void ResetColors();
    virtual void ResetFonts();
    // The result goes into the font the caller passes in. AFont picks the kind of font and AObject
    // names the element it is for.
    void AssignObjectFont(TFont* font, TSeStyleFont AFont, const String& AObject) override;

    // This is separate from Name() below, which returns the stored FName and cannot be overridden.
    // The two may give different texts, so do not swap one for the other.
    virtual String GetName();
    virtual TSeStyleConfig GetStyleConfig();
    // Reading from a TStream moves its position, so a caller that checks a stream and then loads
    // from it has to mind where the check left it.
    virtual bool CheckStream(TStream* stream);
    // The four load and save methods report their outcome through the bool result. Nothing forces
    // the caller to look at it, so a call that drops the result also drops the failure.
    virtual bool LoadFromStream(TStream* stream);
    virtual bool SaveToStream(TStream* stream);
    virtual bool LoadFromFile(const String& fileName);
    virtual bool SaveToFile(const String& fileName);
    virtual void ResetStyle();
    // Unlike the element methods below, this takes neither a subclass nor an object name, so the
    // text's look has to come from AText, the DPI and the style's own data.
    virtual void DrawStyleText(TCanvas* canvas, const TSeTextInfo& AText, Integer ADPI);

    // The Defined methods share one form: ASubclass picks the variant of the element and AObject
    // names a particular object. Ask with the same two values that are then passed to the drawing
    // methods, or the answer is about another element than the one drawn.
    virtual bool IsWindowDefined(TSeWindowSubclass ASubclass, const String& AObject);
    virtual bool IsHintDefined(TSeHintSubclass ASubclass, const String& AObject);
    virtual bool IsLabelDefined(TSeLabelSubclass ASubclass, const String& AObject);
    // A see-through element leaves what lies behind it visible, so a caller that gets true has to
    // have the background painted before the element is drawn.
    virtual bool IsLabelTransparent(TSeLabelSubclass ASubclass, const String& AObject);
    virtual bool IsPanelDefined(TSePanelSubclass ASubclass, const String& AObject);
    virtual bool IsPanelTransparent(TSePanelSubclass ASubclass, const String& AObject);
    virtual bool IsButtonDefined(TSeButtonSubclass ASubclass, const String& AObject);
    virtual bool IsButtonTransparent(TSeButtonSubclass ASubclass, const String& AObject);
    virtual bool IsCheckDefined(TSeCheckSubclass ASubclass, const String& AObject);
    virtual bool IsCheckTransparent(TSeCheckSubclass ASubclass, const String& AObject);
    virtual bool IsSplitterDefined(TSeSplitterSubclass ASubclass, const String& AObject);
    virtual bool IsSplitterTransparent(TSeSplitterSubclass ASubclass, const String& AObject);
    virtual bool IsScrollDefined(TSeScrollSubclass ASubclass, const String& AObject);
    virtual bool IsScrollTransparent(TSeScrollSubclass ASubclass, const String& AObject);
    virtual bool IsProgressDefined(TSeProgressSubclass ASubclass, const String& AObject);
    virtual bool IsProgressTransparent(TSeProgressSubclass ASubclass, const String& AObject);
    virtual bool IsTrackDefined(TSeTrackSubclass ASubclass, const String& AObject);
    virtual bool IsTrackTransparent(TSeTrackSubclass ASubclass, const String& AObject);
    virtual bool IsHeaderDefined(TSeHeaderSubclass ASubclass, const String& AObject);
    virtual bool IsHeaderTransparent(TSeHeaderSubclass ASubclass, const String& AObject);
    virtual bool IsStatusDefined(TSeStatusSubclass ASubclass, const String& AObject);
    virtual bool IsStatusTransparent(TSeStatusSubclass ASubclass, const String& AObject);
    virtual bool IsEditDefined(TSeEditSubclass ASubclass, const String& AObject);
    virtual bool IsEditTransparent(TSeEditSubclass ASubclass, const String& AObject);
    virtual bool IsGroupDefined(TSeGroupSubclass ASubclass, const String& AObject);
    virtual bool IsGroupTransparent(TSeGroupSubclass ASubclass, const String& AObject);
    virtual bool IsMemoDefined(TSeMemoSubclass ASubclass, const String& AObject);
    virtual bool IsMemoTransparent(TSeMemoSubclass ASubclass, const String& AObject);
    virtual bool IsBoxDefined(TSeBoxSubclass ASubclass, const String& AObject);
    virtual bool IsBoxTransparent(TSeBoxSubclass ASubclass, const String& AObject);
    virtual bool IsMenuDefined(TSeMenuSubclass ASubclass, const String& AObject);
    virtual bool IsMenuTransparent(TSeMenuSubclass ASubclass, const String& AObject);
    // Dock, tool and bar dock, like window and hint above, have a Defined method but no
    // Transparent counterpart, so generic code cannot assume that the pair exists for each kind.
    virtual bool IsDockDefined(TSeDockSubclass ASubclass, const String& AObject);
    virtual bool IsToolDefined(TSeToolSubclass ASubclass, const String& AObject);
    virtual bool IsBarDockDefined(TSeBarDockSubclass ASubclass, const String& AObject);
    virtual bool IsBarDefined(TSeBarSubclass ASubclass, const String& AObject);
    virtual bool IsBarTransparent(TSeBarSubclass ASubclass, const String& AObject);
    virtual bool IsTabDefined(TSeTabSubclass ASubclass, const String& AObject);
    virtual bool IsTabTransparent(TSeTabSubclass ASubclass, const String& AObject);
    virtual bool IsListDefined(TSeListSubclass ASubclass, const String& AObject);
    virtual bool IsListTransparent(TSeListSubclass ASubclass, const String& AObject);
    virtual bool IsTreeDefined(TSeTreeSubclass ASubclass, const String& AObject);
    virtual bool IsTreeTransparent(TSeTreeSubclass ASubclass, const String& AObject);
    virtual bool IsGridDefined(TSeGridSubclass ASubclass, const String& AObject);
    virtual bool IsGridTransparent(TSeGridSubclass ASubclass, const String& AObject);

    // Window.
    virtual HRGN WindowGetRegion(TSeWindowSubclass ASubclass, const TRect& ARect, const String& AObject);
    // The hit test gets the same window info and DPI as WindowDraw. Passing different values to
    // the two lets the parts on screen and the parts that react to the mouse drift apart.
    virtual TSeWindowHitTest WindowGetHitTest(TSeWindowSubclass ASubclass, const TSeWindowInfo& AWindow, Integer X,
                                              Integer Y, Integer ADPI, const String& AObject);
    // An overload of the same name further down takes the rectangle first and the subclass as an
    // Integer. A derived style that declares just one of them hides the other for calls made
    // through the derived type; calls through this class still find both.
    virtual TRect WindowGetClientRect(TSeWindowSubclass ASubclass, const TRect& ARect, Integer ADPI,
                                      const String& AObject);
    // Takes the full window info where the client rectangle above takes a bare rectangle, so the
    // title area can depend on more than the window's size.
    virtual TRect WindowGetTitleRect(TSeWindowSubclass ASubclass, const TSeWindowInfo& AWindow, Integer ADPI,
                                     const String& AObject);
    // Answers for one button class per call, so laying out a title with three buttons takes three
    // calls.
    virtual TRect WindowGetButtonRect(TSeWindowSubclass ASubclass, const TSeWindowInfo& AWindow,
                                      TSeWindowButtonClass AButton, Integer ADPI, const String& AObject);
    // No window info is passed, so the answer can depend on the subclass, button, DPI and object
    // name but not on the size or state of a particular window.
    virtual bool WindowGetFixPosition(TSeWindowSubclass ASubclass, TSeWindowButtonClass AButton, Integer ADPI,
                                      const String& AObject);
    // The window as a whole, its client area, caption, buttons and gripper have separate methods,
    // so a style can override the look of one part and leave the others alone.
    virtual void WindowDraw(TSeWindowSubclass ASubclass, TCanvas* canvas, const TSeWindowInfo& AWindow, Integer ADPI,
                            const String& AObject);
    virtual void WindowDrawClient(TSeWindowSubclass ASubclass, TCanvas* canvas, const TRect& ARect, Integer ADPI,
                                  const String& AObject);
    // The other text methods take a TSeTextInfo; this one gets a rectangle and a reading direction
    // instead, so the caption text itself is not among the separate arguments.
    virtual void WindowDrawText(TSeWindowSubclass ASubclass, TCanvas* canvas, const TSeWindowInfo& AWindow,
                                const TRect& ARect, bool RightToLeftReading, Integer ADPI, const String& AObject);
    virtual void WindowDrawButton(TSeWindowSubclass ASubclass, TCanvas* canvas, const TSeWindowButtonInfo& AButton,
                                  Integer ADPI, const String& AObject);
    virtual void WindowDrawGripper(TSeWindowSubclass ASubclass, TCanvas* canvas, const TSeWindowGripperInfo& AGripper,
                                   Integer ADPI, const String& AObject);
    // Hint.
    virtual TRect HintGetClientRect(TSeHintSubclass ASubclass, TCanvas* canvas, const TSeHintInfo& AHint,
                                    const String& AObject);
    // HintGetClientRect needs a canvas as well, as do its edit, memo, box, bar dock and bar
    // counterparts. The remaining kinds can be asked for their client rectangle before any canvas
    // exists.
    virtual void HintDraw(TSeHintSubclass ASubclass, TCanvas* canvas, const TSeHintInfo& AHint, const String& AObject);
    // Label.
    virtual void LabelDrawText(TSeLabelSubclass ASubclass, TCanvas* canvas, const TSeLabelInfo& ALabel,
                               const TSeTextInfo& AText, const String& AObject);
    // Panel.
    virtual TRect PanelGetClientRect(TSePanelSubclass ASubclass, const TSePanelInfo& APanel, const String& AObject);
    // The DPI is a separate argument in some draw methods and absent in others such as this one.
    // Check each signature before copying an override from one element kind to another.
    virtual void PanelDraw(TSePanelSubclass ASubclass, TCanvas* canvas, const TSePanelInfo& APanel,
                           const String& AObject);
    virtual void PanelDrawButton(TSePanelSubclass ASubclass, TCanvas* canvas, const TSePanelButtonInfo& AButton,
                                 const String& AObject);
    virtual void PanelDrawText(TSePanelSubclass ASubclass, TCanvas* canvas, const TSePanelInfo& APanel,
                               const TSeTextInfo& AText, const String& AObject);
    // Button.
    virtual void ButtonDraw(TSeButtonSubclass ASubclass, TCanvas* canvas, const TSeButtonInfo& AButton, Integer ADPI,
                            const String& AObject);
    // The button info comes along with the text info, which lets an override choose the text's
    // look from the button as well as from the text.
    virtual void ButtonDrawText(TSeButtonSubclass ASubclass, TCanvas* canvas, const TSeButtonInfo& AButton,
                                const TSeTextInfo& AText, const String& AObject);
    virtual void ButtonDrawGlyph(TSeButtonSubclass ASubclass, TCanvas* canvas, const TSeButtonInfo& AButton,
                                 const TSeGlyphInfo& AGlyph, const String& AObject);
    // Check.
    virtual void CheckDraw(TSeCheckSubclass ASubclass, TCanvas* canvas, const TSeCheckInfo& ACheck, Integer ADPI,
                           const String& AObject);
    virtual void CheckDrawText(TSeCheckSubclass ASubclass, TCanvas* canvas, const TSeCheckInfo& ACheck,
                               const TSeTextInfo& AText, const String& AObject);
    // The size comes back in a TPoint, so X and Y are extents here and not a position. Neither a
    // canvas nor a TSeCheckInfo is passed, so a layout can reserve the space before drawing, and
    // the size cannot vary with the info of a single check.
    virtual TPoint CheckGetSize(TSeCheckSubclass ASubclass, Integer ADPI, const String& AObject);
    // Splitter.
    virtual void SplitterDraw(TSeSplitterSubclass ASubclass, TCanvas* canvas, const TSeSplitterInfo& ASplitter,
                              const String& AObject);
    // Scroll.
    virtual void ScrollDraw(TSeScrollSubclass ASubclass, TCanvas* canvas, const TSeScrollInfo& AScroll, Integer ADPI,
                            const String& AObject);
    // Buttons and areas have their own info types and are drawn one per call, apart from
    // ScrollDraw, which takes the info of the whole scroll element.
    virtual void ScrollDrawButton(TSeScrollSubclass ASubclass, TCanvas* canvas, const TSeScrollButtonInfo& AButton,
                                  Integer ADPI, const String& AObject);
    virtual void ScrollDrawArea(TSeScrollSubclass ASubclass, TCanvas* canvas, const TSeScrollAreaInfo& AArea,
                                Integer ADPI, const String& AObject);
    // Progress.
    virtual TRect ProgressGetClientRect(TSeProgressSubclass ASubclass, const TSeProgressInfo& AProgress,
                                       const String& AObject);
    virtual void ProgressDraw(TSeProgressSubclass ASubclass, TCanvas* canvas, const TSeProgressInfo& AProgress,
                              const String& AObject);
    // Track.
    virtual void TrackDraw(TSeTrackSubclass ASubclass, TCanvas* canvas, const TSeTrackInfo& ATrack, Integer ADPI,
                           const String& AObject);
    // The word order differs from TrackDrawThumb below. An override has to use this exact spelling
    // to be reached through the base class.
    virtual void TrackBarDraw(TSeTrackSubclass ASubclass, TCanvas* canvas, const TSeTrackBarInfo& ABar, Integer ADPI,
                              const String& AObject);
    virtual void TrackDrawThumb(TSeTrackSubclass ASubclass, TCanvas* canvas, const TSeTrackThumbInfo& AThumb,
                                Integer ADPI, const String& AObject);
    // Unlike CheckGetSize, this takes a canvas and the thumb info, so the size may differ from
    // thumb to thumb and should be asked with the same info that goes to TrackDrawThumb.
    virtual TPoint TrackGetThumbSize(TSeTrackSubclass ASubclass, TCanvas* canvas, const TSeTrackThumbInfo& AThumb,
                                     Integer ADPI, const String& AObject);
    // Header.
    virtual void HeaderDraw(TSeHeaderSubclass ASubclass, TCanvas* canvas, const TSeHeaderInfo& AHeader,
                            const String& AObject);
    virtual void HeaderDrawSection(TSeHeaderSubclass ASubclass, TCanvas* canvas, const TSeHeaderSectionInfo& ASection,
                                   const String& AObject);
    // Text and glyph belong to a section and not to the header as a whole, so both methods take
    // the section info and are called for each section that has such content.
    virtual void HeaderDrawText(TSeHeaderSubclass ASubclass, TCanvas* canvas, const TSeHeaderSectionInfo& ASection,
                                const TSeTextInfo& AText, const String& AObject);
    virtual void HeaderDrawGlyph(TSeHeaderSubclass ASubclass, TCanvas* canvas, const TSeHeaderSectionInfo& ASection,
                                 const TSeGlyphInfo& AGlyph, const String& AObject);
    // Status.
    virtual TRect StatusGetClientRect(TSeStatusSubclass ASubclass, const TSeStatusInfo& AStatus, const String& AObject);
    virtual void StatusDraw(TSeStatusSubclass ASubclass, TCanvas* canvas, const TSeStatusInfo& AStatus, Integer ADPI,
                            const String& AObject);
    // Status panels follow the header's pattern: the bar is drawn from its own info, while a
    // panel, its text and its glyph share one TSeStatusPanelInfo.
    virtual void StatusDrawPanel(TSeStatusSubclass ASubclass, TCanvas* canvas, const TSeStatusPanelInfo& APanel,
                                 Integer ADPI, const String& AObject);
    virtual void StatusDrawText(TSeStatusSubclass ASubclass, TCanvas* canvas, const TSeStatusPanelInfo& APanel,
                                const TSeTextInfo& AText, const String& AObject);
    virtual void StatusDrawGlyph(TSeStatusSubclass ASubclass, TCanvas* canvas, const TSeStatusPanelInfo& APanel,
                                 const TSeGlyphInfo& AGlyph, const String& AObject);
    // Edit.
    virtual TRect EditGetClientRect(TSeEditSubclass ASubclass, TCanvas* canvas, const TSeEditInfo& AEdit,
                                    const String& AObject);
    virtual void EditDraw(TSeEditSubclass ASubclass, TCanvas* canvas, const TSeEditInfo& AEdit, const String& AObject);
    // The button gets the DPI as an argument although EditDraw does not, so the two calls for one
    // edit differ in their parameter lists.
    virtual void EditDrawButton(TSeEditSubclass ASubclass, TCanvas* canvas, const TSeEditButtonInfo& AButton,
                                Integer ADPI, const String& AObject);
    // Group.
    virtual TRect GroupGetClientRect(TSeGroupSubclass ASubclass, const TSeGroupInfo& AGroup, const String& AObject);
    virtual void GroupDraw(TSeGroupSubclass ASubclass, TCanvas* canvas, const TSeGroupInfo& AGroup,
                           const String& AObject);
    // The group info is the same type that GroupDraw takes, so passing one object to both keeps
    // caption and frame consistent.
    virtual void GroupDrawText(TSeGroupSubclass ASubclass, TCanvas* canvas, const TSeGroupInfo& AGroup,
                               const TSeTextInfo& AText, const String& AObject);
    // Memo.
    virtual TRect MemoGetClientRect(TSeMemoSubclass ASubclass, TCanvas* canvas, const TSeMemoInfo& AMemo,
                                    const String& AObject);
    virtual void MemoDraw(TSeMemoSubclass ASubclass, TCanvas* canvas, const TSeMemoInfo& AMemo, const String& AObject);
    // Box.
    virtual TRect BoxGetClientRect(TSeBoxSubclass ASubclass, TCanvas* canvas, const TSeBoxInfo& ABox,
                                   const String& AObject);
    virtual void BoxDraw(TSeBoxSubclass ASubclass, TCanvas* canvas, const TSeBoxInfo& ABox, const String& AObject);
    // Menu.
    virtual TRect MenuGetClientRect(TSeMenuSubclass ASubclass, const TSeMenuInfo& AMenu, const String& AObject);
    virtual void MenuDraw(TSeMenuSubclass ASubclass, TCanvas* canvas, const TSeMenuInfo& AMenu, const String& AObject);
    // An item has its own info type, and the text and glyph methods below take it again, so item,
    // text and glyph can be drawn from one description.
    virtual void MenuDrawItem(TSeMenuSubclass ASubclass, TCanvas* canvas, const TSeMenuItemInfo& AItem, Integer ADPI,
                              const String& AObject);
    virtual void MenuDrawItemText(TSeMenuSubclass ASubclass, TCanvas* canvas, const TSeMenuItemInfo& AItem,
                                  const TSeTextInfo& AText, const String& AObject);
    // Menus use their own glyph type, as tools and lists do, while the other glyph methods take
    // TSeGlyphInfo. This is also the one glyph method with a DPI argument.
    virtual void MenuDrawItemGlyph(TSeMenuSubclass ASubclass, TCanvas* canvas, const TSeMenuItemInfo& AItem,
                                   const TSeMenuGlyphInfo& AGlyph, Integer ADPI, const String& AObject);
    // Dock.
    virtual TRect DockGetClientRect(TSeDockSubclass ASubclass, const TSeDockInfo& ADock, const String& AObject);
    virtual void DockDraw(TSeDockSubclass ASubclass, TCanvas* canvas, const TSeDockInfo& ADock, Integer ADPI,
                          const String& AObject);
    // Tool.
    virtual TRect ToolGetClientRect(TSeToolSubclass ASubclass, const TSeToolInfo& ATool, const String& AObject);
    virtual void ToolDraw(TSeToolSubclass ASubclass, TCanvas* canvas, const TSeToolInfo& ATool, Integer ADPI,
                          const String& AObject);
    // The item is drawn apart from its text and glyph, so a caller draws the item first; a
    // background painted afterwards would cover them.
    virtual void ToolDrawItem(TSeToolSubclass ASubclass, TCanvas* canvas, const TSeToolItemInfo& AItem, Integer ADPI,
                              const String& AObject);
    virtual void ToolDrawItemText(TSeToolSubclass ASubclass, TCanvas* canvas, const TSeToolItemInfo& AItem,
                                  const TSeTextInfo& AText, const String& AObject);
    virtual void ToolDrawItemGlyph(TSeToolSubclass ASubclass, TCanvas* canvas, const TSeToolItemInfo& AItem,
                                   const TSeToolGlyphInfo& AGlyph, const String& AObject);
    // Bar dock.
    virtual TRect BarDockGetClientRect(TSeBarDockSubclass ASubclass, TCanvas* canvas, const TSeBarDockInfo& ADock,
                                       const String& AObject);
    // This takes no DPI, unlike DockDraw, so the two are not interchangeable despite the similar
    // names.
    virtual void BarDockDraw(TSeBarDockSubclass ASubclass, TCanvas* canvas, const TSeBarDockInfo& ADock,
                             const String& AObject);
    // Bar.
    virtual TRect BarGetClientRect(TSeBarSubclass ASubclass, TCanvas* canvas, const TSeBarInfo& ABar,
                                   const String& AObject);
    virtual void BarDraw(TSeBarSubclass ASubclass, TCanvas* canvas, const TSeBarInfo& ABar, const String& AObject);
    // The caption method gets the bar's info beside its own, while the button and item methods
    // below get just their own part.
    virtual void BarDrawCaption(TSeBarSubclass ASubclass, TCanvas* canvas, const TSeBarInfo& ABar,
                                const TSeBarCaptionInfo& ACaption, const String& AObject);
    virtual void BarDrawButton(TSeBarSubclass ASubclass, TCanvas* canvas, const TSeBarButtonInfo& AButton,
                               const String& AObject);
    virtual void BarDrawItem(TSeBarSubclass ASubclass, TCanvas* canvas, const TSeBarItemInfo& AItem,
                             const String& AObject);
    // No bar or item info is passed, so whatever the text's look depends on has to be carried by
    // AText, the subclass or the object name.
    virtual void BarDrawText(TSeBarSubclass ASubclass, TCanvas* canvas, const TSeTextInfo& AText,
                             const String& AObject);
    // Tab.
    virtual TRect TabGetClientRect(TSeTabSubclass ASubclass, const TSeTabInfo& ATab, const String& AObject);
    virtual void TabDraw(TSeTabSubclass ASubclass, TCanvas* canvas, const TSeTabInfo& ATab, const String& AObject);
    // Called with one item at a time; the info of the tab element as a whole goes to TabDraw and
    // is not repeated here.
    virtual void TabDrawItem(TSeTabSubclass ASubclass, TCanvas* canvas, const TSeTabItemInfo& AItem,
                             const String& AObject);
    virtual void TabDrawButton(TSeTabSubclass ASubclass, TCanvas* canvas, const TSeTabButtonInfo& AButton,
                               const String& AObject);
    virtual void TabDrawText(TSeTabSubclass ASubclass, TCanvas* canvas, const TSeTabItemInfo& AItem,
                             const TSeTextInfo& AText, const String& AObject);
    virtual void TabDrawGlyph(TSeTabSubclass ASubclass, TCanvas* canvas, const TSeTabItemInfo& AItem,
                              const TSeGlyphInfo& AGlyph, const String& AObject);
    // List.
    virtual TRect ListGetClientRect(TSeListSubclass ASubclass, const TSeListInfo& AList, const String& AObject);
    virtual void ListDraw(TSeListSubclass ASubclass, TCanvas* canvas, const TSeListInfo& AList, const String& AObject);
    // Columns have a separate info type and drawing method, but no text method of their own:
    // ListDrawText takes a list item.
    virtual void ListDrawColumn(TSeListSubclass ASubclass, TCanvas* canvas, const TSeListColumnInfo& AColumn,
                                const String& AObject);
    virtual void ListDrawItem(TSeListSubclass ASubclass, TCanvas* canvas, const TSeListItemInfo& AItem,
                              const String& AObject);
    virtual void ListDrawText(TSeListSubclass ASubclass, TCanvas* canvas, const TSeListItemInfo& AItem,
                              const TSeTextInfo& AText, const String& AObject);
    virtual void ListDrawGlyph(TSeListSubclass ASubclass, TCanvas* canvas, const TSeListItemInfo& AItem,
                               const TSeListGlyphInfo& AGlyph, const String& AObject);
    // Tree.
    virtual TRect TreeGetClientRect(TSeTreeSubclass ASubclass, const TSeTreeInfo& ATree, const String& AObject);
    virtual void TreeDraw(TSeTreeSubclass ASubclass, TCanvas* canvas, const TSeTreeInfo& ATree, const String& AObject);
    virtual void TreeDrawItem(TSeTreeSubclass ASubclass, TCanvas* canvas, const TSeTreeItemInfo& AItem,
                              const String& AObject);
    // Text and glyph of a tree node are drawn from the same TSeTreeItemInfo as the node, so one
    // filled-in info can serve all three calls.
    virtual void TreeDrawText(TSeTreeSubclass ASubclass, TCanvas* canvas, const TSeTreeItemInfo& AItem,
                              const TSeTextInfo& AText, const String& AObject);
    virtual void TreeDrawGlyph(TSeTreeSubclass ASubclass, TCanvas* canvas, const TSeTreeItemInfo& AItem,
                               const TSeGlyphInfo& AGlyph, const String& AObject);
    // Grid.
    virtual TRect GridGetClientRect(TSeGridSubclass ASubclass, const TSeGridInfo& AGrid, const String& AObject);
    virtual void GridDraw(TSeGridSubclass ASubclass, TCanvas* canvas, const TSeGridInfo& AGrid, const String& AObject);
    virtual void GridDrawItem(TSeGridSubclass ASubclass, TCanvas* canvas, const TSeGridItemInfo& AItem,
                              const String& AObject);
    // The cell's info accompanies the text, as with lists and trees, so the text can follow the
    // look chosen for its cell.
    virtual void GridDrawText(TSeGridSubclass ASubclass, TCanvas* canvas, const TSeGridItemInfo& AItem,
                              const TSeTextInfo& AText, const String& AObject);
    virtual void GridDrawGlyph(TSeGridSubclass ASubclass, TCanvas* canvas, const TSeGridItemInfo& AItem,
                               const TSeGlyphInfo& AGlyph, const String& AObject);

    // The object name is the sole key here; there is no subclass to tell apart two elements that
    // share a name.
    virtual TRect GetBounds(const String& AObject);
    // Looks a colour up by name, in contrast to the table behind Colors(), which callers reach as
    // an object.
    virtual TColor CustomColor(const String& AColorName);

    // What the tables ask of their style.
    TRect WindowGetClientRect(const TRect& windowRect, Integer ADPI, const String& objectName,
                              Integer windowSubclass) override;
    // The subclass arrives as a plain Integer, so an implementation that passes it on to the typed
    // methods above has to convert it to TSeWindowSubclass. Like the other overrides in this group
    // it stays virtual, so a derived style can replace it.
    bool IsObjectDefined(Integer windowSubclass, const String& objectName) override;
    // The base style answers that it has no objects. A derived style that does hold some has to
    // override this, or code that asks through TSeStyleOwner keeps getting false.
    bool HasObjects() const override { return false; }

    // These accessors lend a raw pointer that the style still owns. Do not delete it or keep it
    // beyond the life of the style, or past a replacement of the table. It is null if the
    // unique_ptr is empty. The methods are const, yet the pointer is not, so a table can be
    // changed through a const style.
    TSeStyleColors* Colors() const { return FColors.get(); }
    TSeStyleSysColors* SysColors() const { return FSysColors.get(); }
    TSeStyleFonts* Fonts() const { return FFonts.get(); }
    TSeStyleMetrics* Metrics() const { return FMetrics.get(); }
    TSeStyleDrawing* Drawing() const { return FDrawing.get(); }
    TSeStyleOptions* Options() const { return FOptions.get(); }
    // The reference points at FName itself, so text seen through it changes with the next SetName.
    // Copy the string if the old name is needed later.
    const String& Name() const { return FName; }
    // Sets the stored field and does nothing else, so a GetName override that builds its own text
    // does not follow it.
    void SetName(const String& v) { FName = v; }
    // There is no public setter; a derived style changes the file name through the protected
    // field.
    const String& StyleFileName() const { return FStyleFileName; }

protected:
    // Members are constructed in the order of declaration here, whatever order an initialiser list
    // uses. A table that reads another one while being constructed therefore has to be declared
    // after it.
    std::unique_ptr<TSeStyleColors> FColors;
    std::unique_ptr<TSeStyleFonts> FFonts;
    String FName;
    String FStyleFileName;
    // Each table has the style as its single owner, and assigning a new one destroys the old,
    // which leaves pointers taken earlier from the accessors dangling.
    std::unique_ptr<TSeStyleSysColors> FSysColors;
    std::unique_ptr<TSeStyleDrawing> FDrawing;
    std::unique_ptr<TSeStyleMetrics> FMetrics;
    std::unique_ptr<TSeStyleOptions> FOptions;
};
