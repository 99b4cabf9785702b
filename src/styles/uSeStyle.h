// The loaded style: a style source as read (the clean copy), the working copy that drawing reads and changes,
// and the table of top-level objects each element kind draws with. A load that fails leaves the previous style
// whole.
#pragma once

#include <vector>

#include "styles/uSeCustomStyle.h"
#include "styles/uSeStyleSource.h"

class TSeStyle;

// Lets a caller ask whether an element is defined in another style.
class TSeCustomStyleLink : public TComponent {
    QX_CLASS(TSeCustomStyleLink, TComponent)
public:
    using TComponent::TComponent;
    // May return nullptr, in which case the asking style answers for itself. A returned style
    // takes over the question completely: IsObjectDefined passes on its answer without looking at
    // its own objects, so a false from the linked style is not softened by a default object here.
    virtual TSeCustomStyle* GetLinkedStyle() = 0;
};

// Larger than the enum below needs: its values run from 0 to 36, so entries 37 to 49 are set to
// null by clearing and are not filled by the table builder of this class.
constexpr Integer cStyleObjectSlots = 50;
// Slots of the object table.
enum TSeObjectSlot : uint8_t {
    // The numbers matter, not only the names. The name table in the source file is indexed by
    // them, and the loop that fills the named slots runs from kosButton, 5, to the last entry. The
    // five values from kosForm form one window group: the frame, the placeholder for its client,
    // two copies for the buttons and a copy of the original client. An entry inserted in the
    // middle moves every later one off its name.
    kosForm, kosFormClient, kosFormButtons, kosFormButtons2, kosFormClientCopy, kosButton, kosCheckBox, kosRadioButton,
    kosGroupBox, kosScrollBar, kosProgressBar, kosEdit, kosComboBox, kosTrackBar, kosMenuBar, kosPopupMenu, kosHeader,
    kosStatusBar, kosTabs, kosContainer, kosFrame, kosScrollBox, kosSplitter, kosSpinButton, kosControlBar, kosGrid,
    // kosToolWindow is 30 and starts a second group in the same order as the form's, so a tool
    // window slot is the matching form slot plus 30: kosFormButtons2 is 3 and
    // kosToolWindowButtons2 is 33.
    kosListBox, kosHint, kosSpeedButton, kosToolBar, kosToolWindow, kosToolWindowClient, kosToolWindowButtons,
    // kosScrollBox2 is 36 and ends the loop that looks objects up by name. A slot added after it
    // stays null until the loop bound, the name table and the size asserted for that table are
    // extended as well.
    kosToolWindowButtons2, kosToolWindowClientCopy, kosPanel, kosScrollBox2
};

// Drawing is not free of side effects: states and bounds are set on objects of the working source,
// which are shared by whatever draws with the same name, and nothing here locks them. A drawing
// routine therefore has to set what it depends on before it draws. Pointers to these objects are
// borrowed and become stale at the next load, Assign or ResetStyle, so they should be looked up
// again and not stored.
class TSeStyle : public TSeCustomStyle {
    QX_CLASS(TSeStyle, TSeCustomStyle)
public:
    // A new style has two sources without objects and a table of nulls, so HasObjects is false and
    // lookups find nothing until a load or an Assign brings in a style.
    TSeStyle();
    ~TSeStyle() override;
    // From another TSeStyle this copies the base part and the clean copy, then resets, so the two
    // styles share no objects afterwards. Another kind of source is handled by the base class
    // alone.
    void Assign(TPersistent* source) override;

    String GetName() override;
    TSeStyleConfig GetStyleConfig() override;
    // Looks only at the first 13 bytes from the current position and moves the stream past them. A
    // true result says that the signature matches, not that the rest can be loaded.
    bool CheckStream(TStream* stream) override;
    // Reads from the current position, which must leave at least 13 bytes: a stream of 20 bytes
    // standing at 10 is refused at once. False also means that reading gave no objects. The
    // loaders do not call CheckStream themselves.
    bool LoadFromStream(TStream* stream) override;
    // Changes the style as well as the stream: the current fonts and colours are first written
    // into the clean copy. States and bounds set by drawing are not saved, because they live in
    // the working source.
    bool SaveToStream(TStream* stream) override;
    bool LoadFromFile(const String& fileName) override;
    // Writes the same content as SaveToStream. It does not touch FStyleFileName, which
    // LoadFromFile sets.
    bool SaveToFile(const String& fileName) override;
    // Throws away the working source's contents and takes them again from the clean copy, which
    // undoes changes that drawing or a caller made to working objects. The table is rebuilt and
    // the style's name taken from the clean copy on the way. Pointers obtained earlier from
    // ObjectSlot or NamedObject must not be used afterwards.
    void ResetStyle() override;
    // Overwrites the colour tables with those of the working source, so colours set since the last
    // reset are lost unless a save has put them into the clean copy and ResetStyle has run since.
    void ResetColors() override;
    void ResetFonts() override;
    // The base chooses the font first. For static text the font of the named object then replaces
    // it, if the working source has such an object.
    void AssignObjectFont(TFont* font, TSeStyleFont AFont, const String& AObject) override;
    // Returns clNone both for an unknown name and for an object whose own colour is clNone, so a
    // caller cannot tell these cases apart.
    TColor CustomColor(const String& AColorName) override;
    // Reads the rectangle of the object's child named "Bounds", not that of the object itself.
    // UnsetRect stands for a missing object or a missing child.
    TRect GetBounds(const String& AObject) override;
    // IsObjectDefined asks this before it tries the named and the default object, so a style with
    // nothing loaded answers false for each kind unless a linked style decides.
    bool HasObjects() const override { return FStyleSource && FStyleSource->Count() > 0; }

    // Window frames (uSeStyleWindow.cpp).
    bool IsWindowDefined(TSeWindowSubclass ASubclass, const String& AObject) override;
    HRGN WindowGetRegion(TSeWindowSubclass ASubclass, const TRect& ARect, const String& AObject) override;
    TSeWindowHitTest WindowGetHitTest(TSeWindowSubclass ASubclass, const TSeWindowInfo& AWindow, Integer X, Integer Y,
                                      Integer ADPI, const String& AObject) override;
    // Declaring this name hides any other overloads in the base class; the using declaration that
    // closes this group makes them callable through TSeStyle again.
    TRect WindowGetClientRect(TSeWindowSubclass ASubclass, const TRect& ARect, Integer ADPI,
                              const String& AObject) override;
    TRect WindowGetTitleRect(TSeWindowSubclass ASubclass, const TSeWindowInfo& AWindow, Integer ADPI,
                             const String& AObject) override;
    TRect WindowGetButtonRect(TSeWindowSubclass ASubclass, const TSeWindowInfo& AWindow, TSeWindowButtonClass AButton,
                              Integer ADPI, const String& AObject) override;
    bool WindowGetFixPosition(TSeWindowSubclass ASubclass, TSeWindowButtonClass AButton, Integer ADPI,
                              const String& AObject) override;
    void WindowDraw(TSeWindowSubclass ASubclass, TCanvas* canvas, const TSeWindowInfo& AWindow, Integer ADPI,
                    const String& AObject) override;
    void WindowDrawClient(TSeWindowSubclass ASubclass, TCanvas* canvas, const TRect& ARect, Integer ADPI,
                          const String& AObject) override;
    void WindowDrawText(TSeWindowSubclass ASubclass, TCanvas* canvas, const TSeWindowInfo& AWindow, const TRect& ARect,
                        bool RightToLeftReading, Integer ADPI, const String& AObject) override;
    void WindowDrawButton(TSeWindowSubclass ASubclass, TCanvas* canvas, const TSeWindowButtonInfo& AButton,
                          Integer ADPI, const String& AObject) override;
    void WindowDrawGripper(TSeWindowSubclass ASubclass, TCanvas* canvas, const TSeWindowGripperInfo& AGripper,
                           Integer ADPI, const String& AObject) override;
    using TSeCustomStyle::WindowGetClientRect;

    // Hints, labels, panels, buttons, checks, splitters, edits, groups, memos and boxes (uSeStyleControls.cpp).
    bool IsHintDefined(TSeHintSubclass ASubclass, const String& AObject) override;
    TRect HintGetClientRect(TSeHintSubclass ASubclass, TCanvas* canvas, const TSeHintInfo& AHint,
                            const String& AObject) override;
    void HintDraw(TSeHintSubclass ASubclass, TCanvas* canvas, const TSeHintInfo& AHint, const String& AObject) override;
    // For labels this class overrides only the question whether they are defined; it declares no
    // label drawing of its own.
    bool IsLabelDefined(TSeLabelSubclass ASubclass, const String& AObject) override;
    bool IsPanelDefined(TSePanelSubclass ASubclass, const String& AObject) override;
    void PanelDraw(TSePanelSubclass ASubclass, TCanvas* canvas, const TSePanelInfo& APanel,
                   const String& AObject) override;
    // Takes no canvas, as with tabs, lists and menus, so a caller can ask for it during layout,
    // before it has anything to draw on. The hint, edit, memo, bar and bar dock versions need a
    // canvas.
    TRect PanelGetClientRect(TSePanelSubclass ASubclass, const TSePanelInfo& APanel, const String& AObject) override;
    bool IsButtonDefined(TSeButtonSubclass ASubclass, const String& AObject) override;
    bool IsButtonTransparent(TSeButtonSubclass ASubclass, const String& AObject) override;
    void ButtonDraw(TSeButtonSubclass ASubclass, TCanvas* canvas, const TSeButtonInfo& AButton, Integer ADPI,
                    const String& AObject) override;
    void ButtonDrawText(TSeButtonSubclass ASubclass, TCanvas* canvas, const TSeButtonInfo& AButton,
                        const TSeTextInfo& AText, const String& AObject) override;
    bool IsCheckDefined(TSeCheckSubclass ASubclass, const String& AObject) override;
    bool IsCheckTransparent(TSeCheckSubclass ASubclass, const String& AObject) override;
    TPoint CheckGetSize(TSeCheckSubclass ASubclass, Integer ADPI, const String& AObject) override;
    void CheckDraw(TSeCheckSubclass ASubclass, TCanvas* canvas, const TSeCheckInfo& ACheck, Integer ADPI,
                   const String& AObject) override;
    bool IsSplitterDefined(TSeSplitterSubclass ASubclass, const String& AObject) override;
    void SplitterDraw(TSeSplitterSubclass ASubclass, TCanvas* canvas, const TSeSplitterInfo& ASplitter,
                      const String& AObject) override;
    bool IsEditDefined(TSeEditSubclass ASubclass, const String& AObject) override;
    TRect EditGetClientRect(TSeEditSubclass ASubclass, TCanvas* canvas, const TSeEditInfo& AEdit,
                            const String& AObject) override;
    void EditDraw(TSeEditSubclass ASubclass, TCanvas* canvas, const TSeEditInfo& AEdit, const String& AObject) override;
    void EditDrawButton(TSeEditSubclass ASubclass, TCanvas* canvas, const TSeEditButtonInfo& AButton, Integer ADPI,
                        const String& AObject) override;
    bool IsGroupDefined(TSeGroupSubclass ASubclass, const String& AObject) override;
    bool IsGroupTransparent(TSeGroupSubclass ASubclass, const String& AObject) override;
    void GroupDraw(TSeGroupSubclass ASubclass, TCanvas* canvas, const TSeGroupInfo& AGroup,
                   const String& AObject) override;
    bool IsMemoDefined(TSeMemoSubclass ASubclass, const String& AObject) override;
    TRect MemoGetClientRect(TSeMemoSubclass ASubclass, TCanvas* canvas, const TSeMemoInfo& AMemo,
                            const String& AObject) override;
    void MemoDraw(TSeMemoSubclass ASubclass, TCanvas* canvas, const TSeMemoInfo& AMemo, const String& AObject) override;

    // Works on a working source freshly copied from the clean one, as ResetStyle provides. On a
    // source that was built before, it would find the placeholder as the client and copy forms
    // whose buttons are already hidden. Being virtual, it can be extended in a derived class, and
    // ResetStyle then calls the derived version.
    virtual void BuildObjectTable();
    // Leaves the table at its full size with nulls in it, so Resolve and ObjectSlot can still
    // index it and simply find no object. It must run while the working source still exists
    // unchanged.
    void ClearObjectTable();

    // Whether an element is defined: in the linked style when the link answers one, else here with the named
    // object, falling back to the kind's default object.
    bool IsObjectDefined(TSeWindowSubclass s, const String& o, TSeCustomStyleLink* link);
    // The type of the first argument selects the overload, so the subclass value must keep its own
    // enum type. Suppose a hint is asked for by a name this style lacks: IsHintDefined is tried
    // with that name and then with "default", and either yes is enough.
    bool IsObjectDefined(TSeHintSubclass s, const String& o, TSeCustomStyleLink* link);
    bool IsObjectDefined(TSeLabelSubclass s, const String& o, TSeCustomStyleLink* link);
    bool IsObjectDefined(TSePanelSubclass s, const String& o, TSeCustomStyleLink* link);
    bool IsObjectDefined(TSeButtonSubclass s, const String& o, TSeCustomStyleLink* link);
    bool IsObjectDefined(TSeCheckSubclass s, const String& o, TSeCustomStyleLink* link);
    bool IsObjectDefined(TSeSplitterSubclass s, const String& o, TSeCustomStyleLink* link);
    bool IsObjectDefined(TSeScrollSubclass s, const String& o, TSeCustomStyleLink* link);
    bool IsObjectDefined(TSeProgressSubclass s, const String& o, TSeCustomStyleLink* link);
    bool IsObjectDefined(TSeTrackSubclass s, const String& o, TSeCustomStyleLink* link);
    bool IsObjectDefined(TSeHeaderSubclass s, const String& o, TSeCustomStyleLink* link);
    bool IsObjectDefined(TSeStatusSubclass s, const String& o, TSeCustomStyleLink* link);
    bool IsObjectDefined(TSeEditSubclass s, const String& o, TSeCustomStyleLink* link);
    bool IsObjectDefined(TSeGroupSubclass s, const String& o, TSeCustomStyleLink* link);
    bool IsObjectDefined(TSeMemoSubclass s, const String& o, TSeCustomStyleLink* link);
    bool IsObjectDefined(TSeMenuSubclass s, const String& o, TSeCustomStyleLink* link);
    bool IsObjectDefined(TSeToolSubclass s, const String& o, TSeCustomStyleLink* link);
    bool IsObjectDefined(TSeBarSubclass s, const String& o, TSeCustomStyleLink* link);
    bool IsObjectDefined(TSeTabSubclass s, const String& o, TSeCustomStyleLink* link);
    bool IsObjectDefined(TSeListSubclass s, const String& o, TSeCustomStyleLink* link);
    bool IsObjectDefined(TSeTreeSubclass s, const String& o, TSeCustomStyleLink* link);
    bool IsObjectDefined(TSeGridSubclass s, const String& o, TSeCustomStyleLink* link);
    bool IsObjectDefined(TSeDockSubclass s, const String& o, TSeCustomStyleLink* link);
    // Bar docks and docks are separate kinds with separate overloads: this one asks
    // IsBarDockDefined, the one before it IsDockDefined.
    bool IsObjectDefined(TSeBarDockSubclass s, const String& o, TSeCustomStyleLink* link);
    using TSeCustomStyle::IsObjectDefined;

    // The pointer stays the same across loads, because ResetStyle assigns new contents to the
    // existing source. The objects inside do not survive that.
    TSeStyleSource* StyleSource() const { return FStyleSource.get(); }
    // Unlike the working source, this object itself is replaced by a successful load, so the
    // pointer must be fetched again afterwards.
    TSeStyleSource* CleanCopy() const { return FCleanCopy.get(); }
    // The slot is not checked and must lie between 0 and 49. The result may be null, and it still
    // belongs to the style or its sources; callers must not delete it.
    TSeStyleObject* ObjectSlot(Integer slot) const { return FObjects[slot]; }

    // Scroll bars, progress bars, track bars, headers and status bars (uSeStyleBars.cpp).
    bool IsScrollDefined(TSeScrollSubclass ASubclass, const String& AObject) override;
    bool IsScrollTransparent(TSeScrollSubclass ASubclass, const String& AObject) override;
    void ScrollDraw(TSeScrollSubclass ASubclass, TCanvas* canvas, const TSeScrollInfo& AScroll, Integer ADPI,
                    const String& AObject) override;
    void ScrollDrawArea(TSeScrollSubclass ASubclass, TCanvas* canvas, const TSeScrollAreaInfo& AArea, Integer ADPI,
                        const String& AObject) override;
    void ScrollDrawButton(TSeScrollSubclass ASubclass, TCanvas* canvas, const TSeScrollButtonInfo& AButton,
                          Integer ADPI, const String& AObject) override;
    bool IsProgressDefined(TSeProgressSubclass ASubclass, const String& AObject) override;
    bool IsProgressTransparent(TSeProgressSubclass ASubclass, const String& AObject) override;
    void ProgressDraw(TSeProgressSubclass ASubclass, TCanvas* canvas, const TSeProgressInfo& AProgress,
                      const String& AObject) override;
    // IsObjectDefined finds this method by the pasted word Track, so the name must keep the form
    // IsTrackDefined although the drawing method is called TrackBarDraw. The other Is...Defined
    // methods are bound in the same way.
    bool IsTrackDefined(TSeTrackSubclass ASubclass, const String& AObject) override;
    bool IsTrackTransparent(TSeTrackSubclass ASubclass, const String& AObject) override;
    void TrackBarDraw(TSeTrackSubclass ASubclass, TCanvas* canvas, const TSeTrackBarInfo& ABar, Integer ADPI,
                      const String& AObject) override;
    void TrackDrawThumb(TSeTrackSubclass ASubclass, TCanvas* canvas, const TSeTrackThumbInfo& AThumb, Integer ADPI,
                        const String& AObject) override;
    bool IsHeaderDefined(TSeHeaderSubclass ASubclass, const String& AObject) override;
    void HeaderDraw(TSeHeaderSubclass ASubclass, TCanvas* canvas, const TSeHeaderInfo& AHeader,
                    const String& AObject) override;
    void HeaderDrawSection(TSeHeaderSubclass ASubclass, TCanvas* canvas, const TSeHeaderSectionInfo& ASection,
                           const String& AObject) override;
    bool IsStatusDefined(TSeStatusSubclass ASubclass, const String& AObject) override;
    void StatusDraw(TSeStatusSubclass ASubclass, TCanvas* canvas, const TSeStatusInfo& AStatus, Integer ADPI,
                    const String& AObject) override;
    void StatusDrawPanel(TSeStatusSubclass ASubclass, TCanvas* canvas, const TSeStatusPanelInfo& APanel, Integer ADPI,
                         const String& AObject) override;
    void StatusDrawText(TSeStatusSubclass ASubclass, TCanvas* canvas, const TSeStatusPanelInfo& APanel,
                        const TSeTextInfo& AText, const String& AObject) override;

    // Tabs, lists, trees and grids (uSeStyleLists.cpp).
    bool IsTabDefined(TSeTabSubclass ASubclass, const String& AObject) override;
    TRect TabGetClientRect(TSeTabSubclass ASubclass, const TSeTabInfo& ATab, const String& AObject) override;
    void TabDraw(TSeTabSubclass ASubclass, TCanvas* canvas, const TSeTabInfo& ATab, const String& AObject) override;
    void TabDrawButton(TSeTabSubclass ASubclass, TCanvas* canvas, const TSeTabButtonInfo& AButton,
                       const String& AObject) override;
    void TabDrawItem(TSeTabSubclass ASubclass, TCanvas* canvas, const TSeTabItemInfo& AItem,
                     const String& AObject) override;
    void TabDrawText(TSeTabSubclass ASubclass, TCanvas* canvas, const TSeTabItemInfo& AItem, const TSeTextInfo& AText,
                     const String& AObject) override;
    bool IsListDefined(TSeListSubclass ASubclass, const String& AObject) override;
    TRect ListGetClientRect(TSeListSubclass ASubclass, const TSeListInfo& AList, const String& AObject) override;
    void ListDraw(TSeListSubclass ASubclass, TCanvas* canvas, const TSeListInfo& AList, const String& AObject) override;
    void ListDrawItem(TSeListSubclass ASubclass, TCanvas* canvas, const TSeListItemInfo& AItem,
                      const String& AObject) override;
    void ListDrawGlyph(TSeListSubclass ASubclass, TCanvas* canvas, const TSeListItemInfo& AItem,
                       const TSeListGlyphInfo& AGlyph, const String& AObject) override;
    bool IsTreeDefined(TSeTreeSubclass ASubclass, const String& AObject) override;
    void TreeDraw(TSeTreeSubclass ASubclass, TCanvas* canvas, const TSeTreeInfo& ATree, const String& AObject) override;
    void TreeDrawItem(TSeTreeSubclass ASubclass, TCanvas* canvas, const TSeTreeItemInfo& AItem,
                      const String& AObject) override;
    bool IsGridDefined(TSeGridSubclass ASubclass, const String& AObject) override;
    void GridDraw(TSeGridSubclass ASubclass, TCanvas* canvas, const TSeGridInfo& AGrid, const String& AObject) override;
    void GridDrawItem(TSeGridSubclass ASubclass, TCanvas* canvas, const TSeGridItemInfo& AItem,
                      const String& AObject) override;

    // Menus, docks, tool bars, bar docks and bars (uSeStyleMenus.cpp).
    bool IsMenuDefined(TSeMenuSubclass ASubclass, const String& AObject) override;
    TRect MenuGetClientRect(TSeMenuSubclass ASubclass, const TSeMenuInfo& AMenu, const String& AObject) override;
    void MenuDraw(TSeMenuSubclass ASubclass, TCanvas* canvas, const TSeMenuInfo& AMenu, const String& AObject) override;
    void MenuDrawItem(TSeMenuSubclass ASubclass, TCanvas* canvas, const TSeMenuItemInfo& AItem, Integer ADPI,
                      const String& AObject) override;
    void MenuDrawItemText(TSeMenuSubclass ASubclass, TCanvas* canvas, const TSeMenuItemInfo& AItem,
                          const TSeTextInfo& AText, const String& AObject) override;
    void MenuDrawItemGlyph(TSeMenuSubclass ASubclass, TCanvas* canvas, const TSeMenuItemInfo& AItem,
                           const TSeMenuGlyphInfo& AGlyph, Integer ADPI, const String& AObject) override;
    bool IsDockDefined(TSeDockSubclass ASubclass, const String& AObject) override;
    void DockDraw(TSeDockSubclass ASubclass, TCanvas* canvas, const TSeDockInfo& ADock, Integer ADPI,
                  const String& AObject) override;
    bool IsToolDefined(TSeToolSubclass ASubclass, const String& AObject) override;
    void ToolDraw(TSeToolSubclass ASubclass, TCanvas* canvas, const TSeToolInfo& ATool, Integer ADPI,
                  const String& AObject) override;
    void ToolDrawItem(TSeToolSubclass ASubclass, TCanvas* canvas, const TSeToolItemInfo& AItem, Integer ADPI,
                      const String& AObject) override;
    bool IsBarDockDefined(TSeBarDockSubclass ASubclass, const String& AObject) override;
    TRect BarDockGetClientRect(TSeBarDockSubclass ASubclass, TCanvas* canvas, const TSeBarDockInfo& ADock,
                               const String& AObject) override;
    void BarDockDraw(TSeBarDockSubclass ASubclass, TCanvas* canvas, const TSeBarDockInfo& ADock,
                     const String& AObject) override;
    bool IsBarDefined(TSeBarSubclass ASubclass, const String& AObject) override;
    bool IsBarTransparent(TSeBarSubclass ASubclass, const String& AObject) override;
    TRect BarGetClientRect(TSeBarSubclass ASubclass, TCanvas* canvas, const TSeBarInfo& ABar,
                           const String& AObject) override;
    void BarDraw(TSeBarSubclass ASubclass, TCanvas* canvas, const TSeBarInfo& ABar, const String& AObject) override;
    void BarDrawCaption(TSeBarSubclass ASubclass, TCanvas* canvas, const TSeBarInfo& ABar,
                        const TSeBarCaptionInfo& ACaption, const String& AObject) override;
    void BarDrawButton(TSeBarSubclass ASubclass, TCanvas* canvas, const TSeBarButtonInfo& AButton,
                       const String& AObject) override;

    // The named top-level object of the working source; nullptr for "default" and unknown names.
    TSeStyleObject* NamedObject(const String& AObject) const;

protected:
    // The object an element draws with: the named top-level object, else the table's default entry.
    TSeStyleObject* Resolve(const String& AObject, Integer slot) const;
    // The first of the named parts that the object has; nullptr without object or part.
    static TSeStyleObject* FirstPart(TSeStyleObject* o, std::initializer_list<const char16_t*> names);
    // Sets the state (unless null), the bounds and draws; nothing without a part.
    static void DrawPart(TSeStyleObject* part, TCanvas* canvas, const TRect& r, Integer ADPI,
                         const TSeState* state = nullptr, bool safe = false);

    std::unique_ptr<TSeStyleSource> FStyleSource;
    std::unique_ptr<TSeStyleSource> FCleanCopy;
    // Ownership is mixed. Slots 2 to 4 and 32 to 34 hold detached copies that the table deletes;
    // the others point to objects of FStyleSource. New code that stores an object it created here
    // must also add its slot to the list in ClearObjectTable, or the object leaks when the table
    // is cleared.
    std::vector<TSeStyleObject*> FObjects;

private:
    TSeStyleObject* BarFrame(const TSeBarInfo& ABar, const String& AObject) const;
    // The window object of an operation: the named one, else the table's slot for the subclass (Frame: 0 or 30,
    // Buttons: 2 or 32, Drawing: 3 or 33); nullptr for the subclasses without a frame.
    enum TWindowRole : uint8_t { wrFrame, wrButtons, wrDrawButtons };
    TSeStyleObject* WindowObject(TSeWindowSubclass ASubclass, const String& AObject, TWindowRole role) const;
    // Takes ownership either way. After true the table is empty and the caller has to run
    // ResetStyle to bring the working copy into line; after false nothing has changed and no reset
    // is needed.
    bool TakeLoaded(std::unique_ptr<TSeStyleSource> loaded);
    // The arguments are slot numbers, 0 to 4 for "Form" and 30 to 34 for "ToolWindow". Frame and
    // client end up pointing into the working source, while the other three receive copies owned
    // by the table.
    void BuildFrameSlots(Integer frame, Integer client, Integer buttons, Integer buttons2, Integer clientCopy,
                         const String& name);
};

// Process-wide set-up and tear-down of the style object classes (start-up and shut-down of the style services).
void SetUpStyleApi();
void TearDownStyleApi();

// The part ElementName of the top-level object ControlName of a style's working source; nullptr when either
// is missing.
TSeStyleObject* FindElementObject(TSeStyle* style, const String& controlName, const String& elementName);
// Draws such a part into R of DC (in the given state); the DC's state is restored afterwards. False when the
// part is missing.
bool PaintStateElement(TSeStyle* style, HDC dc, const TRect& r, const TRect* clipRect, const String& controlName,
                       const String& elementName, TSeState state, Integer ADPI);
// Sets no state, so the part appears in whichever state it was last given; a caller that needs a
// certain one uses PaintStateElement. A null clipRect is passed on to the part as UnsetRect.
bool PaintPlainElement(TSeStyle* style, HDC dc, const TRect& r, const TRect* clipRect, const String& controlName,
                       const String& elementName, Integer ADPI);
