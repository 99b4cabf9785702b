// Input, selection and the in-place editor of the custom grid; the editor itself and the draw grid.
#include <algorithm>

#include "gridbase/uVclGrids.h"
#include "gridbase/uVclGridsPositions.h"
#include "platform/rtl/TypInfo.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/KeyPreview.h"
#include "platform/vcl/MessageBox.h"
#include "platform/vcl/Observers.h"
#include "platform/vcl/Themes.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/SizeConstraints.h"
#include "platform/vcl/Touch.h"

namespace {
// The selecting and the moving drags share this one timer id. That works because FGridState holds
// one mouse operation at a time, and the code that ends a drag stops the timer with the same id.
constexpr UINT_PTR cGridTimer = 1;
// The interval is in milliseconds, so a drag held outside the cells gets about 16 ticks a second.
// One tick moves a selection by at most one cell along each axis.
constexpr Cardinal cGridTimerInterval = 60;
} // namespace

// ---- Base answers of the hooks ----------------------------------------------------------------------------------
bool TQVclCustomGrid::EditorAcceptsKey(Char) { return true; }
bool TQVclCustomGrid::CanGridAcceptKey(Word, TShiftState) { return true; }
// LoadEditor sets the flag anew for each cell it loads: a maximum length of -1 makes the cell
// read-only, and any other value allows edits.
bool TQVclCustomGrid::EditorMayModify() { return FCanEditModify; }
String TQVclCustomGrid::EditTextOfCell(Integer, Integer) { return String(); }
String TQVclCustomGrid::GetEditMask(Integer, Integer) { return String(); }
// The answer goes into the editor's maximum length. An override answers -1 for a cell whose text
// may be looked at but not changed, and 0 leaves the cell editable.
Integer TQVclCustomGrid::GetEditLimit() { return 0; }
TEditStyle TQVclCustomGrid::EditStyleOfCell(Integer, Integer) { return esSimple; }
void TQVclCustomGrid::StoreEditText(Integer, Integer, const String&) {}
bool TQVclCustomGrid::CellMayBecomeCurrent(Integer, Integer) { return true; }
TGridRect TQVclCustomGrid::GetHotTrackRect(const TGridCoord& ACoord) { return MakeGridRect(ACoord, ACoord); }
// Both indexes are passed by reference, the moved line first and its destination second. MouseDown
// hands in FMoveIndex and FMovePos themselves, so an override can redirect the drag as well as
// refuse it by answering false.
bool TQVclCustomGrid::ColumnMoveStarting(Integer&, Integer&, const TPoint&) { return true; }
bool TQVclCustomGrid::RowMoveStarting(Integer&, Integer&, const TPoint&) { return true; }
bool TQVclCustomGrid::ColumnMoveTarget(Integer&, Integer&, const TPoint&) { return true; }
bool TQVclCustomGrid::RowMoveTarget(Integer&, Integer&, const TPoint&) { return true; }
bool TQVclCustomGrid::ColumnMoveFinishing(Integer&, Integer&, const TPoint&) { return true; }
bool TQVclCustomGrid::RowMoveFinishing(Integer&, Integer&, const TPoint&) { return true; }

// The grid is made the editor's owner here. The grid link and the parent window are set afterwards
// by RefreshEditorWindow, so an override only has to create the object.
TQVclInplaceEdit* TQVclCustomGrid::NewInplaceEditor() { return new TQVclInplaceEdit(this); }

// The editor follows its cell when the view scrolls. UpdateLoc hides the editor when the cell's
// rectangle is empty, and otherwise moves it without forcing a repaint of an editor that was
// already visible.
void TQVclCustomGrid::NotifyTopLeftChanged() {
    // a freed editor has taken the grid with it: the overrides ask after this
    if (FEditorMode && FInplaceEdit) (void)FInplaceEdit->UpdateLoc(CellRect(Col(), Row()));
}

// ---- Current cell and selection ---------------------------------------------------------------------------------
void TQVclCustomGrid::SetCurrentCell(Integer ACol, Integer ARow, bool AlsoAnchor, bool Show) {
    // The indexes count fixed cells too, so 0 is accepted here even with fixed columns. Callers
    // that must stay among the scrolling cells, such as KeyDown, clamp before they call.
    if (ACol < 0 || ARow < 0 || ACol >= FColCount || ARow >= FRowCount)
        InvalidGridOperation(u"Grid index out of range");
    // the cell's handlers (its selection, the view's move) may free the grid
    const TSurvival self(this);
    // The hook is asked before any field changes, so a refusal leaves the current cell, the anchor
    // and the editor as they were. The survival test comes second because the hook itself may have
    // freed the grid.
    if (!CellMayBecomeCurrent(ACol, ARow) || !self) return;
    // The old selection and the old cell are kept before FCurrent changes, because the repaint at
    // the end has to cover what was highlighted as well as what is now.
    const TGridRect oldSel = Selection();
    const TGridCoord oldCurrent = FCurrent;
    FCurrent = TGridCoord{ACol, ARow};
    // FCurrent already names the new cell while the editor writes its text back. The text still
    // reaches the right cell, since UpdateText goes by FInplaceCol and FInplaceRow and not by
    // FCurrent.
    if (!FOptions.Contains(goAlwaysShowEditor)) {
        try {
            LeaveEditorMode();
        } catch (...) {
            // the text written back was refused: the grid stays on its cell (the editor is gone all the same)
            if (self) FCurrent = oldCurrent;
            throw;
        }
        if (!self) return;
    }
    // Without goRangeSelect the anchor follows the current cell, so no range can grow. Under
    // goRowSelect the two ends are spread over the row: with 5 columns and a leftmost scrolled
    // column of 1, FAnchor.X becomes 4 and FCurrent.X becomes 1.
    if (AlsoAnchor || !FOptions.Contains(goRangeSelect)) {
        FAnchor = FCurrent;
        if (FOptions.Contains(goRowSelect)) FAnchor.X = FColCount - 1;
    }
    if (FOptions.Contains(goRowSelect)) FCurrent.X = FTopLeft.X;
    if (Show) ClampToView(FCurrent);
    if (!self) return;
    SelectionShifted(oldSel);
    // Both cells are repainted beside the selection's difference. The new one is named by ACol,
    // because goRowSelect may have put FCurrent.X on another column.
    InvalidateOneCell(oldCurrent.X, oldCurrent.Y);
    InvalidateOneCell(ACol, ARow);
}

// Moves the far end of the selection and leaves FCurrent in place, as a mouse drag or a Shift
// click needs. Without goRangeSelect, or with goEditing even when goRangeSelect is set, there is
// no range to stretch, and the call becomes an ordinary move of the current cell.
void TQVclCustomGrid::SetSelectionAnchor(const TGridCoord& NewAnchor) {
    if (!FOptions.Contains(goRangeSelect) || FOptions.Contains(goEditing)) {
        SetCurrentCell(NewAnchor.X, NewAnchor.Y, true, true);
        return;
    }
    const TGridRect oldSel = Selection();
    FAnchor = NewAnchor;
    // A row selection reaches to the last column whatever column was hit, while the view below is
    // scrolled to the cell really asked for.
    if (FOptions.Contains(goRowSelect)) FAnchor.X = FColCount - 1;
    const TSurvival self(this);
    ClampToView(NewAnchor);
    if (self) SelectionShifted(oldSel);
}

// The order counts: the cell moves first, the editor is then brought to it, and Click comes last,
// so a click handler finds the new cell current. A cell refused by the hook does not stop the
// later steps.
void TQVclCustomGrid::FocusOnCell(Integer ACol, Integer ARow, bool AlsoAnchor) {
    const TSurvival self(this);
    SetCurrentCell(ACol, ARow, AlsoAnchor, true);
    if (!self) return;
    RefreshEditorWindow();
    if (self) Click();
}

void TQVclCustomGrid::SetOptions(TGridOptions AValue) {
    if (AValue == FOptions) return;
    // A row selection leaves no single cell to edit, so it wins over an editor that is always
    // shown. The flag is dropped before the options are stored, and no other method sees the two
    // together through this setter.
    if (AValue.Contains(goRowSelect)) AValue.Exclude(goAlwaysShowEditor);
    FOptions = AValue;
    // the editor's cell handlers may free the grid
    const TSurvival self(this);
    // An editor mode already on is left alone here. With the mode off, goAlwaysShowEditor turns it
    // on; otherwise a window still showing is hidden and its text written back.
    if (!FEditorMode) {
        if (FOptions.Contains(goAlwaysShowEditor)) EnterEditorMode();
        else HideEditorWindow();
        if (!self) return;
    }
    // Setting the current cell to itself spreads the two ends of the selection over the whole row.
    // The last argument is false, so changing an option does not scroll the view.
    if (FOptions.Contains(goRowSelect)) SetCurrentCell(Col(), Row(), true, false);
    if (self) Invalidate();
}

// Steps the selection's far end by one cell in each direction given, so a pointer beyond a corner
// moves it diagonally. It stops at the first scrolling cell and at the last cell. The scrolling
// itself comes from SetSelectionAnchor, which brings the new anchor into view; with nothing left
// to step, no call is made.
void TQVclCustomGrid::AutoScrollTick(TAutoScrollDirections Direction) {
    TGridCoord anchor = FAnchor;
    if (Direction.Contains(sdLeft) && anchor.X > FFixedCols) --anchor.X;
    if (Direction.Contains(sdRight) && anchor.X < FColCount - 1) ++anchor.X;
    if (Direction.Contains(sdUp) && anchor.Y > FFixedRows) --anchor.Y;
    if (Direction.Contains(sdDown) && anchor.Y < FRowCount - 1) ++anchor.Y;
    if (!(anchor == FAnchor)) SetSelectionAnchor(anchor);
}

// ---- The editor's life ------------------------------------------------------------------------------------------
bool TQVclCustomGrid::EditorMayShow() {
    // FEditorMode is only the wish to edit; this test decides whether the window may appear. Row
    // selection, design mode and a grid without a window rule it out. Focus is required unless
    // goAlwaysShowEditor is set.
    return FOptions.Contains(goEditing) && !FOptions.Contains(goRowSelect) && FEditorMode && !Designing() &&
           HandleAllocated() && (FOptions.Contains(goAlwaysShowEditor) || HoldsActiveFocus());
}

// The flag has to be set before the refresh, because EditorMayShow reads it and would otherwise
// turn the refresh into nothing. The mode stays on even when the window cannot appear yet, so a
// later refresh can show it.
void TQVclCustomGrid::EnterEditorMode() {
    FEditorMode = true;
    RefreshEditorWindow();
}

// The flag is cleared before the window hides. A refresh reached through the handlers of the text
// written back then finds the editor unwanted and does not bring it up again. If the write raises,
// the mode is already off.
void TQVclCustomGrid::LeaveEditorMode() {
    FEditorMode = false;
    HideEditorWindow();
}

void TQVclCustomGrid::EnterEditorModeWithChar(Char Ch) {
    // the editor's cell handlers may free the grid, and the editor with it
    const TSurvival self(this);
    // Loading a cell selects its whole text, so the character sent next falls on a full selection
    // and replaces what was there.
    EnterEditorMode();
    if (!self) return;
    // Sent while the grid handles the character: the form has previewed it already and does not see it again.
    if (FInplaceEdit && FInplaceEdit->HandleAllocated()) SendMessage(FInplaceEdit->Handle(), WM_CHAR, WPARAM(Ch), 0);
}

// Turning the mode on this way drops the selection LoadEditor makes, so that typing adds to the
// text. EnterEditorModeWithChar keeps the selection, and typing then replaces the text.
void TQVclCustomGrid::SetEditorMode(bool AValue) {
    if (AValue) {
        const TSurvival self(this);
        EnterEditorMode();
        if (self && FInplaceEdit) FInplaceEdit->Deselect();
    } else LeaveEditorMode();
}

// Fills the editor from the current cell and remembers which cell that was. UpdateText writes to
// the remembered pair, so the pair must name the cell whose text is in the editor. The editor must
// exist and know its grid, since neither is tested before use.
void TQVclCustomGrid::LoadEditor() {
    FInplaceCol = Col();
    FInplaceRow = Row();
    // the cell's mask and text handlers may free the grid, and its editor with it
    const TSurvival self(this);
    FInplaceEdit->ReloadEditorContents();
    if (!self || !FInplaceEdit) return;
    // The limit is read back from the editor after the reload, and -1 marks the cell read-only.
    // The colours and the font are copied at each load, so changes made to the grid since the last
    // cell show up in the editor.
    FCanEditModify = FInplaceEdit->MaxLength() != -1;
    FInplaceEdit->SetColor(Color());
    FInplaceEdit->SetFont(Font());
    FInplaceEdit->SetStyleElements(StyleElements());
    FInplaceEdit->SelectAll();
}

// Brings the editor to the current cell, creating it on the first need and reusing it afterwards.
// It can be called at any time: it does nothing when no editor may show, and an editor already on
// the right cell is only placed again, with its typed text kept.
void TQVclCustomGrid::RefreshEditorWindow() {
    if (!EditorMayShow()) return;
    // the text written back and the cell's handlers may free the grid
    const TSurvival self(this);
    if (!FInplaceEdit) {
        FInplaceEdit = NewInplaceEditor();
        // The grid link comes before LoadEditor because ReloadEditorContents asks the grid for
        // mask, text and limit without testing the pointer.
        FInplaceEdit->SetGrid(this);
        FInplaceEdit->SetParent(this);
        LoadEditor();
    } else if (FInplaceCol != Col() || FInplaceRow != Row()) {
        // Hiding comes before loading: it writes the old text to the old cell while FInplaceCol
        // and FInplaceRow still name it. LoadEditor then overwrites that pair.
        HideEditorWindow();
        if (!self || !FInplaceEdit) return;
        LoadEditor();
    }
    // The permission is asked a second time, since the handlers run in between may have changed
    // the options, the editor mode or the focus.
    if (self && FInplaceEdit && EditorMayShow()) (void)FInplaceEdit->Move(CellRect(Col(), Row()));  // nothing follows
}

// Writes the editor's text back and then hides the window. FEditorMode is not touched, so a later
// RefreshEditorWindow can show the editor again; LeaveEditorMode is the call that also ends the
// mode.
void TQVclCustomGrid::HideEditorWindow() {
    if (!FInplaceEdit) return;
    // the text written back runs the cell's handler, which may free the grid
    const TSurvival self(this);
    try {
        UpdateText();
    } catch (...) {
        if (self) {
            // The cell is forgotten even when its handler refuses the text. The pair of -1 keeps
            // the next hide from writing the same refused text again, and makes the next refresh
            // load the cell afresh.
            FInplaceCol = -1;
            FInplaceRow = -1;
            if (FInplaceEdit) (void)FInplaceEdit->Hide();  // the error goes on either way
        }
        throw;
    }
    if (!self) return;
    // From here the editor belongs to no cell. The pair is reset before Hide, because Hide moves
    // the focus and can lead back into this method; UpdateText then writes nothing a second time.
    FInplaceCol = -1;
    FInplaceRow = -1;
    if (FInplaceEdit) (void)FInplaceEdit->Hide();
    if (self && DoubleBuffered()) Invalidate();
}

// Runs on each change notice from the edit window and again when the editor hides, so a cell may
// receive the same text twice. The -1 pair means that no cell is loaded, and nothing is stored.
void TQVclCustomGrid::UpdateText() {
    if (FInplaceEdit && FInplaceCol != -1 && FInplaceRow != -1) StoreEditText(FInplaceCol, FInplaceRow, FInplaceEdit->Text());
}

// Makes the editor take the cell's text again without writing its own back. With the editor on
// cell (2, 3), the pair becomes (-1, -1), the refresh sees a difference, the hide it calls stores
// nothing, and LoadEditor then reads (2, 3) anew.
void TQVclCustomGrid::InvalidateEditorWindow() {
    FInplaceCol = -1;
    FInplaceRow = -1;
    RefreshEditorWindow();
}

// ---- Live bindings -----------------------------------------------------------------------------------------------
TObservers* TQVclCustomGrid::Observers() {
    // The list is made on first use and owned by the grid, so the callbacks holding this pointer
    // do not outlive it. The other methods test FObservers for null instead of calling here, and
    // an unbound grid never creates the list.
    if (!FObservers) {
        FObservers = std::make_unique<TObservers>();
        FObservers->OnCanObserve = [this](Integer ID) { return CanObserve(ID); };
        FObservers->OnObserverAdded = [this](Integer ID, const IPtr<IObserver>& O) { ObserverAdded(ID, O); };
    }
    return FObservers.get();
}

bool TQVclCustomGrid::CanObserve(Integer ID) {
    return ID == TObserverMapping::EditGridLinkID || ID == TObserverMapping::PositionLinkID;
}

// Only the edit link is wired up; a position link needs no callbacks. The link learns the current
// column through the second callback, which reads FCurrent at the time of asking, and a change of
// its editing state is deliberately answered with nothing.
void TQVclCustomGrid::ObserverAdded(Integer ID, const IPtr<IObserver>& Observer) {
    if (ID != TObserverMapping::EditGridLinkID) return;
    if (IPtr<IEditGridLinkObserver> grid = Supports<IEditGridLinkObserver>(Observer)) {
        grid->SetOnObserverToggle([](bool) {});
        grid->SetOnObserverCurrent([this] { return FCurrent.X; });
    }
}

// Null stands for both no binding and a binding of another kind. Callers keep the returned
// reference while they use it, which keeps the observer alive even if its own write frees the
// grid.
IPtr<IEditGridLinkObserver> TQVclCustomGrid::EditGridObserver() {
    if (!FObservers || !FObservers->IsObserving(TObserverMapping::EditGridLinkID)) return nullptr;
    return Supports<IEditGridLinkObserver>(FObservers->GetSingleCastObserver(TObserverMapping::EditGridLinkID));
}

void TQVclCustomGrid::ObserverUpdate(IEditGridLinkObserver* AObserver) {
    // the binding is the application's: writing the value may close the form with the grid
    const TSurvival self(this);
    try {
        AObserver->Update();
    } catch (...) {
        // A refused value is first taken back in the link, and only then does the focus return to
        // the grid. In the other order the focus change would meet a link still in editing state.
        // AObserver remains usable after the grid is gone, because the caller holds a reference to
        // it.
        AObserver->Reset();
        if (self && CanFocus()) SetFocus();
        throw;
    }
}

// Called in pairs around a change of row: false before the move and true after it. Observers in
// the list without the position interface are passed over.
void TQVclCustomGrid::NotifyPosition(bool AChanged) {
    if (!FObservers || !FObservers->IsObserving(TObserverMapping::PositionLinkID)) return;
    for (const IPtr<IObserver>& o : FObservers->GetMultiCastObserver(TObserverMapping::PositionLinkID))
        if (IPtr<IPositionLinkObserver> p = Supports<IPositionLinkObserver>(o)) AChanged ? p->PosChanged() : p->PosChanging();
}

// Tells position links about changes of row only. Going from column 2, row 3 to column 4, row 3
// sends nothing; going on to row 5 sends the changing notice, moves, and sends the changed notice.
// With AFocus the view always follows the cell, and AShow is not used.
void TQVclCustomGrid::SetCurrentCellNotifying(Integer ACol, Integer ARow, bool AAlsoAnchor, bool AShow, bool AFocus) {
    const bool rowChanges = ARow != FCurrent.Y;
    // the position link's binding, and the handlers of the cell moved to, may free the grid
    const TSurvival self(this);
    if (rowChanges) NotifyPosition(false);
    if (!self) return;
    if (AFocus) FocusOnCell(ACol, ARow, AAlsoAnchor);
    else SetCurrentCell(ACol, ARow, AAlsoAnchor, AShow);
    if (rowChanges && self) NotifyPosition(true);
}

void TQVclCustomGrid::DoExit() {
    // the binding's write, and the OnExit, may free the grid (a choice that closes its part of the form)
    const TSurvival self(this);
    // The edited value is written before OnExit runs, so the handler finds it stored. If the write
    // raises, neither OnExit nor the end of the editor mode is reached.
    if (IPtr<IEditGridLinkObserver> o = EditGridObserver(); o && o->IsEditing()) ObserverUpdate(o.get());
    if (!self) return;
    TCustomControl::DoExit();
    if (!self) return;
    if (!FOptions.Contains(goAlwaysShowEditor)) LeaveEditorMode();
}

// Names the two keys the grid claims from the form. Tab moves between cells only with goTabs and
// outside row selection, and Enter is taken for opening and closing the editor, which needs
// goEditing.
bool TQVclCustomGrid::WantsKey(Word Key) const {
    if (Key == VK_TAB) return FOptions.Contains(goTabs) && !FOptions.Contains(goRowSelect);
    if (Key == VK_RETURN) return FOptions.Contains(goEditing);
    return false;
}

// ---- Keyboard ---------------------------------------------------------------------------------------------------
void TQVclCustomGrid::KeyDown(Word& Key, TShiftState Shift) {
    // the OnKeyDown, and the handlers of the cell moved to, may free the grid
    const TSurvival self(this);
    // The application's handler comes first and may change the key or set it to 0; everything
    // below works with what it left.
    TCustomControl::KeyDown(Key, Shift);
    if (!self) return;
    IPtr<IEditGridLinkObserver> observer = EditGridObserver();
    if (Key == 0) {
        // A key the application took moves nothing, but an edited value is written all the same.
        if (observer && observer->IsEditing()) ObserverUpdate(observer.get());
        return;
    }
    // Delete and Shift+Insert change the text without producing a typed character, so the link is
    // put into editing state here. KeyPress does the same for typed characters.
    if (observer && (Key == VK_DELETE || (Key == VK_INSERT && InShiftState(Shift, ssShift)))) {
        // the binding's edit may close the form with the grid
        const bool editing = observer->Edit();
        if (self && editing) observer->Modified();
        if (!self) return;
    }
    // A refused key does not return at once. As 0 it matches no case below, so nothing moves, but
    // an edited value is still written further down.
    if (!CanGridAcceptKey(Key, Shift)) Key = 0;
    if (!self) return;
    // Left and Right follow what is seen. In a right-to-left grid the factor is -1, so the left
    // arrow goes to the next higher column.
    const Integer rtlFactor = UseRightToLeftAlignment() ? -1 : 1;
    // The cases below work on copies and may step outside the grid; both positions are clamped
    // before either is used.
    TGridCoord newCurrent = FCurrent, newTopLeft = FTopLeft;
    TGridDrawInfo info;
    ComputeDrawGeometry(info);
    // A page is at least 1, so the page keys still move when a single row fills the window. With
    // top row 1 and last full row 10 a page is 9 rows: the next page starts at row 10, and the
    // former last row stays visible.
    const Integer pageWidth = std::max(1, info.Horz.LastFullVisibleCell - LeftCol());
    const Integer pageHeight = std::max(1, info.Vert.LastFullVisibleCell - TopRow());
    bool anchorWithTab = false;
    if (InShiftState(Shift, ssCtrl)) {
        switch (Key) {
        // Ctrl with Up or Down scrolls the view by one row and leaves the current cell where it
        // is, even when it goes out of sight.
        case VK_UP: --newTopLeft.Y; break;
        case VK_DOWN: ++newTopLeft.Y; break;
        case VK_LEFT:
            if (!FOptions.Contains(goRowSelect)) {
                newCurrent.X -= pageWidth * rtlFactor;
                newTopLeft.X -= pageWidth * rtlFactor;
            }
            break;
        case VK_RIGHT:
            if (!FOptions.Contains(goRowSelect)) {
                newCurrent.X += pageWidth * rtlFactor;
                newTopLeft.X += pageWidth * rtlFactor;
            }
            break;
        case VK_PRIOR: newCurrent.Y = TopRow(); break;
        case VK_NEXT: newCurrent.Y = info.Vert.LastFullVisibleCell; break;
        case VK_HOME:
            newCurrent = TGridCoord{FFixedCols, FFixedRows};
            if (UseRightToLeftAlignment()) Invalidate();
            break;
        case VK_END:
            newCurrent = TGridCoord{FColCount - 1, FRowCount - 1};
            if (UseRightToLeftAlignment()) Invalidate();
            break;
        default: break;
        }
    } else {
        switch (Key) {
        case VK_UP: --newCurrent.Y; break;
        case VK_DOWN: ++newCurrent.Y; break;
        case VK_LEFT:
            // A row selection has no column to step through, so Left and Right become one row up
            // and one row down, exchanged in a right-to-left grid.
            if (FOptions.Contains(goRowSelect)) newCurrent.Y -= rtlFactor;
            else newCurrent.X -= rtlFactor;
            break;
        case VK_RIGHT:
            if (FOptions.Contains(goRowSelect)) newCurrent.Y += rtlFactor;
            else newCurrent.X += rtlFactor;
            break;
        case VK_NEXT:
            // The cell and the view go the same distance, which keeps the cell at the same height
            // in the window. Near the end the view stops first and the cell goes on alone.
            newCurrent.Y += pageHeight;
            newTopLeft.Y += pageHeight;
            break;
        case VK_PRIOR:
            newCurrent.Y -= pageHeight;
            newTopLeft.Y -= pageHeight;
            break;
        case VK_HOME:
            if (FOptions.Contains(goRowSelect)) newCurrent.Y = FFixedRows;
            else newCurrent.X = FFixedCols;
            break;
        case VK_END:
            if (FOptions.Contains(goRowSelect)) newCurrent.Y = FRowCount - 1;
            else newCurrent.X = FColCount - 1;
            break;
        case VK_TAB:
            if (!InShiftState(Shift, ssAlt)) {
                const Integer start = newCurrent.X;
                // Walks cell by cell, wrapping to the next or previous row and from the last cell
                // to the first scrolling one. With 5 columns, 1 of them fixed, Tab on column 4 of
                // row 2 gives 5, which wraps to column 1 of row 3. Columns without a tab stop are
                // skipped. The test against the starting column ends the walk when no column has
                // one.
                do {
                    if (InShiftState(Shift, ssShift)) {
                        --newCurrent.X;
                        if (newCurrent.X < FFixedCols) {
                            newCurrent.X = FColCount - 1;
                            --newCurrent.Y;
                            if (newCurrent.Y < FFixedRows) newCurrent.Y = FRowCount - 1;
                        }
                    } else {
                        ++newCurrent.X;
                        if (newCurrent.X >= FColCount) {
                            newCurrent.X = FFixedCols;
                            ++newCurrent.Y;
                            if (newCurrent.Y >= FRowCount) newCurrent.Y = FFixedRows;
                        }
                    }
                } while (!GetTabStops(newCurrent.X) && newCurrent.X != start);
                // Shift means backwards here and not extending the selection, so the anchor must
                // move with the cell. Without this flag Shift+Tab would leave a range behind it.
                anchorWithTab = InShiftState(Shift, ssShift);
            }
            break;
        case VK_F2:
            // the editor's cell handlers may free the grid
            SetEditorMode(true);
            if (!self) return;
            break;
        default: break;
        }
    }
    const TGridCoord maxTopLeft = LargestTopLeft(TGridCoord{FColCount - 1, FRowCount - 1}, info);
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow.
    newTopLeft.X = std::clamp(newTopLeft.X, FFixedCols, std::max(FFixedCols, maxTopLeft.X));
    newTopLeft.Y = std::clamp(newTopLeft.Y, FFixedRows, std::max(FFixedRows, maxTopLeft.Y));
    // The view moves before the cell does, so that a page key's scroll is done when SetCurrentCell
    // checks visibility, and that check has little or nothing to correct.
    if (!(newTopLeft == FTopLeft)) SetTopLeftCell(newTopLeft.X, newTopLeft.Y);
    if (!self) return;
    // Fixed cells cannot be reached by the keyboard. The bounds are valid only while at least one
    // column and one row are not fixed.
    newCurrent.X = std::clamp(newCurrent.X, FFixedCols, FColCount - 1);
    newCurrent.Y = std::clamp(newCurrent.Y, FFixedRows, FRowCount - 1);
    // The value belongs to the cell being left, so it is written while that cell is still current.
    // If the write raises, the cell does not move.
    if (observer && observer->IsEditing()) ObserverUpdate(observer.get());
    // A key that was clamped back to the same cell does nothing more. With Shift the anchor stays
    // and FCurrent moves; a mouse drag works the other way round and moves the anchor.
    if (self && !(newCurrent == FCurrent))
        SetCurrentCellNotifying(newCurrent.X, newCurrent.Y, !InShiftState(Shift, ssShift) || anchorWithTab, true, true);
}

void TQVclCustomGrid::KeyPress(Char& Key) {
    // the OnKeyPress may free the grid
    const TSurvival self(this);
    TCustomControl::KeyPress(Key);
    if (!self) return;
    IPtr<IEditGridLinkObserver> observer = EditGridObserver();
    if (observer && FInplaceEdit && FInplaceEdit->Visible()) {
        // Control characters are not put to the link, as they are not text. A refused character
        // becomes 0, which passes as a control code below, so the link is not put into editing
        // state for it.
        if (Key > 31 && !observer->IsValidChar(Key)) {
            MessageBeep(0);
            Key = 0;
        }
        // Lists the control codes that change no text. Of those below 32 it leaves out 8, 13, 22,
        // 24 and 27: Enter and Escape are dealt with before it is asked, while Backspace, paste
        // and cut are edits and must get the link's consent.
        auto passes = [](Char k) {
            return k <= 7 || (k >= 9 && k <= 12) || (k >= 14 && k <= 21) || k == 23 || k == 25 || k == 26 ||
                   (k >= 28 && k <= 31);
        };
        if (Key == u'\r') {
            if (observer->IsEditing()) ObserverUpdate(observer.get());
        } else if (Key == 27) {
            // Escape takes the edited value back and goes no further, so the editor does not act
            // on it as well.
            if (observer->IsEditing()) observer->Reset();
            Key = 0;
        } else if (!passes(Key)) {
            if (observer->Edit()) observer->Modified();
            else Key = 0;
        }
    }
    // Enter opens and closes the editor in turn. An editor that is always shown has nothing to
    // toggle and receives the key itself.
    if (!FOptions.Contains(goAlwaysShowEditor) && Key == u'\r') {
        if (FInplaceEdit && FInplaceEdit->Visible()) LeaveEditorMode();
        else EnterEditorMode();
        Key = 0;
    }
}

// ---- Mouse ------------------------------------------------------------------------------------------------------
void TQVclCustomGrid::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    // the handlers a press runs (the focus's, the click's, the cell's) may free the grid
    const TSurvival self(this);
    // The open text is written back before anything else, since the press may change the focus or
    // the cell. The editor mode survives the hide, and the paths below decide whether the window
    // returns.
    HideEditorWindow();
    if (!self) return;
    if (!Designing()) {
        if (CanFocus() || !ParentForm()) {
            // SetFocus of the control goes through its form. A grid without a parent form has
            // nobody to ask and gives its window the focus directly.
            if (!Focused() && CanFocus()) SetFocus();
            else if (!ParentForm() && HandleAllocated()) ::SetFocus(Handle());
        }
        if (!self) return;
        // The focus may have been refused or passed on by a handler. The press is then dropped
        // whole: no cell changes, no drag starts, and the base class is not told.
        if (!HoldsActiveFocus()) {
            ReleaseCapture();
            return;
        }
    }
    if (Button == mbLeft && InShiftState(Shift, ssDouble)) {
        DblClick();
        if (!self) return;
    } else if (Button == mbLeft) {
        TGridDrawInfo info;
        ComputeDrawGeometry(info);
        // Borders are tested before cells, so a press close to a line in the header sizes it
        // instead of clicking or moving the header cell.
        DetectSizingState(X, Y, FGridState, FSizingIndex, FSizingPos, FSizingOfs, info);
        if (FGridState != gsNormal) {
            // The border was found in left-to-right coordinates, while the line is drawn and
            // followed in window coordinates. In a window 400 wide, a border at 120 is drawn at
            // 280. MouseUp turns it back before it measures.
            if (FGridState == gsColSizing && UseRightToLeftAlignment()) FSizingPos = ClientWidth() - FSizingPos;
            DrawSizingLine(info);
        } else {
            const TGridCoord cell = CellCoordAtPoint(X, Y, info);
            // Besides fixed cells this takes in a press that hit no cell, which comes as a
            // negative index; the tests for a move below ask for 0 or more for that reason.
            if (cell.X < FFixedCols || cell.Y < FFixedRows) {
                // The mode is put aside so that no refresh during a drag brings the editor up. It
                // is given back below when no move starts, and otherwise by MouseUp.
                FEditorModeBeforeMoving = FEditorMode;
                FEditorMode = false;
                HideEditorWindow();
                if (!self) return;
                if (FHotTrackCell.Rect.Left != -1) {
                    FHotTrackCell.Pressed = true;
                    FHotTrackCell.Button = Button;
                    InvalidateCellRange(FHotTrackCell.Rect);
                }
                bool moving = false;
                const TPoint pt(X, Y);
                // A row is dragged by its fixed cell and a column by its header. The corner, fixed
                // in both directions, starts neither kind of move.
                if (FOptions.Contains(goRowMoving) && cell.X >= 0 && cell.X < FFixedCols && cell.Y >= FFixedRows) {
                    FMoveIndex = FMovePos = cell.Y;
                    if (RowMoveStarting(FMoveIndex, FMovePos, pt)) {
                        FGridState = gsRowMoving;
                        // the paint runs the cells' handlers, which may free the grid
                        Update();
                        if (!self) return;
                        // The line is made by inverting pixels on the window, so all pending
                        // painting must be finished first. A paint coming later would wipe the
                        // line out, and the next drawing, meant to erase it, would leave one
                        // behind.
                        DrawMoveLine();
                        SetTimer(Handle(), cGridTimer, cGridTimerInterval, nullptr);
                        moving = true;
                    }
                } else if (FOptions.Contains(goColMoving) && cell.Y >= 0 && cell.Y < FFixedRows &&
                           cell.X >= FFixedCols) {
                    FMoveIndex = FMovePos = cell.X;
                    if (ColumnMoveStarting(FMoveIndex, FMovePos, pt)) {
                        FGridState = gsColMoving;
                        Update();
                        if (!self) return;
                        DrawMoveLine();
                        SetTimer(Handle(), cGridTimer, cGridTimerInterval, nullptr);
                        moving = true;
                    }
                }
                if (!self) return;
                if (!moving) {
                    FEditorMode = FEditorModeBeforeMoving;
                    RefreshEditorWindow();
                    if (!self) return;
                }
            } else if (FOptions.Contains(goEditing)) {
                // The first click on a cell only makes it current, because SetCurrentCell leaves
                // the editor mode. The second click finds it current and opens the editor. With
                // goAlwaysShowEditor the refresh below brings the editor along at once.
                if (cell == FCurrent) EnterEditorMode();
                else {
                    if (IPtr<IEditGridLinkObserver> o = EditGridObserver(); o && o->IsEditing()) {
                        try {
                            o->Update();
                        } catch (...) {
                            o->Reset(); // the focus stays where it is
                            throw;
                        }
                    }
                    if (!self) return; // the binding's write may close the form with the grid
                    // Compares with the row before the move. The notices stand around both the
                    // move and the editor's refresh, and Click follows after the changed notice.
                    const bool rowChanges = cell.Y != FCurrent.Y;
                    if (rowChanges) NotifyPosition(false);
                    if (!self) return;
                    SetCurrentCell(cell.X, cell.Y, true, true);
                    if (!self) return;
                    RefreshEditorWindow();
                    if (self && rowChanges) NotifyPosition(true);
                }
                if (!self) return;
                Click();
                if (!self) return;
            } else {
                // The state and the timer are set before the cell changes, so each way out that
                // begins no selection has to undo both, as the refusal and the failed write below
                // do.
                FGridState = gsSelecting;
                SetTimer(Handle(), cGridTimer, cGridTimerInterval, nullptr);
                if (InShiftState(Shift, ssShift)) {
                    SetSelectionAnchor(cell);
                    if (!self) return;
                } else {
                    if (IPtr<IEditGridLinkObserver> o = EditGridObserver(); o && o->IsEditing()) {
                        try {
                            o->Update();
                        } catch (...) {
                            o->Reset(); // the focus stays where it is
                            // nor does a selection begin: the release would stretch it onto the cell
                            if (self) {
                                KillTimer(Handle(), cGridTimer);
                                FGridState = gsNormal;
                            }
                            throw;
                        }
                    }
                    if (!self) return; // the binding's write may close the form with the grid
                    SetCurrentCellNotifying(cell.X, cell.Y, true, true, false);
                    if (!self) return;
                    // A cell the application refused starts no selection: the release would stretch it there.
                    const bool taken =
                        FCurrent.Y == cell.Y && (FOptions.Contains(goRowSelect) || FCurrent.X == cell.X);
                    // Row selection is judged by the row alone, since SetCurrentCell then sets
                    // FCurrent.X to the leftmost scrolled column and not to the one that was hit.
                    if (!taken) {
                        KillTimer(Handle(), cGridTimer);
                        FGridState = gsNormal;
                    }
                }
            }
        }
    }
    // The base class comes last, so the application's handler finds the new cell and the new grid
    // state already in place.
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TQVclCustomGrid::MouseMove(TShiftState Shift, Integer X, Integer Y) {
    TGridDrawInfo info;
    ComputeDrawGeometry(info);
    switch (FGridState) {
    case gsSelecting:
    case gsRowMoving:
    case gsColMoving: {
        const TGridCoord cell = CellCoordAtPoint(X, Y, info);
        // One cell beyond the last full one still counts, because a partly visible cell can be
        // pointed at. With full rows up to 8, row 9 is accepted and row 10 is not; farther out the
        // timer does the scrolling.
        const bool counts = cell.X >= FFixedCols && cell.Y >= FFixedRows &&
                            cell.X <= info.Horz.LastFullVisibleCell + 1 && cell.Y <= info.Vert.LastFullVisibleCell + 1;
        if (FGridState == gsSelecting) {
            if (counts && !(cell == FAnchor)) {
                const TSurvival self(this);
                SetSelectionAnchor(cell);
                if (!self) return;
            }
        } else {
            const TSurvival self(this);
            // A point that does not count is passed as -1, and SetCurrentAndScroll then goes by
            // the pointer's position alone.
            if (FGridState == gsRowMoving)
                SetCurrentAndScroll(Y, counts ? cell.Y : -1, info, true, SB_VERT, TPoint(X, Y));
            else SetCurrentAndScroll(X, counts ? cell.X : -1, info, false, SB_HORZ, TPoint(X, Y));
            if (!self) return;
        }
        break;
    }
    case gsRowSizing:
    case gsColSizing:
        // The first drawing erases the line at its old place, so it must come before FSizingPos
        // changes. The offset keeps the line at the distance where it was gripped: a border at 120
        // pressed at 118 gives 2, and a pointer at 150 puts the line at 152.
        DrawSizingLine(info);
        FSizingPos = (FGridState == gsRowSizing ? Y : X) + FSizingOfs;
        DrawSizingLine(info);
        break;
    default: {
        if (Designing()) return;
        const TGridCoord cell = CellCoordAtPoint(X, Y, info);
        const bool clickable = (cell.Y >= 0 && cell.Y < FFixedRows && FOptions.Contains(goFixedRowClick)) ||
                               (cell.X >= 0 && cell.X < FFixedCols && FOptions.Contains(goFixedColClick));
        if (clickable && cell.X >= 0 && cell.Y >= 0) {
            // The rectangle is repainted even when the pointer stays inside it. Only leaving it
            // for another one replaces it and clears Pressed, so a press that slides to another
            // fixed cell does not count as a click there.
            if (FHotTrackCell.Rect.Left != -1) InvalidateCellRange(FHotTrackCell.Rect);
            if (!GridRectHolds(cell.X, cell.Y, FHotTrackCell.Rect)) {
                FHotTrackCell.Rect = GetHotTrackRect(cell);
                FHotTrackCell.Pressed = false;
                InvalidateCellRange(FHotTrackCell.Rect);
            }
        } else if (FHotTrackCell.Rect.Left != -1) {
            InvalidateCellRange(FHotTrackCell.Rect);
            FHotTrackCell.Rect = TGridRect{-1, -1, -1, -1};
            FHotTrackCell.Pressed = false;
        }
        break;
    }
    }
    TCustomControl::MouseMove(Shift, X, Y);
}

// Moves the target of a row or column drag, scrolling by one line when the pointer is beyond the
// visible cells. MouseMove and the timer both call it, so the scrolling goes on while the pointer
// rests outside.
void TQVclCustomGrid::SetCurrentAndScroll(Integer Mouse, Integer CellHit, TGridDrawInfo& DrawInfo, bool Vertical,
                                          Integer ScrollBar, const TPoint& MousePt) {
    TGridAxisDrawInfo* axis = Vertical ? &DrawInfo.Vert : &DrawInfo.Horz;
    if (!Vertical && UseRightToLeftAlignment()) Mouse = ClientWidth() - Mouse;
    const Integer count = Vertical ? FRowCount : FColCount;
    if (CellHit == FMovePos) return;
    // With the target already on the first scrolling line, or on the last line of the grid, a
    // pointer farther out in that direction can change nothing, and the line is left undisturbed.
    if (FMovePos == axis->FixedCellCount && Mouse < axis->FixedBoundary) return;
    if (FMovePos == count - 1 && Mouse > axis->GridBoundary) return;
    // Erases the line at the old target. This must happen before any scrolling, which would carry
    // the inverted pixels away from the place where the second drawing expects them.
    DrawMoveLine();
    Integer target = CellHit;
    // the view's handler may free the grid while it scrolls
    const TSurvival self(this);
    if (Mouse < axis->FixedBoundary) {
        if (FMovePos > axis->FixedCellCount) {
            if (!ApplyScrollAction(ScrollBar, SB_LINEUP, 0, false)) return;
            Update();
            if (!self) return;
            // The scroll has changed which cells are visible. The axis pointer refers into
            // DrawInfo, so the target chosen below comes from the new numbers.
            ComputeDrawGeometry(DrawInfo);
        }
        target = axis->FirstGridCell;
    } else if (Mouse >= axis->FullVisBoundary) {
        // The target goes to the edge before the view scrolls. With 8 as the last full row and the
        // target on 6, the first call moves it to 8 without scrolling; the next one scrolls a line
        // and takes the new last full row.
        if (FMovePos == axis->LastFullVisibleCell && FMovePos < count - 1) {
            if (!ApplyScrollAction(ScrollBar, SB_LINEDOWN, 0, false)) return;
            Update();
            if (!self) return;
            ComputeDrawGeometry(DrawInfo);
        }
        target = axis->LastFullVisibleCell;
    } else if (CellHit < 0) target = FMovePos;
    // The hook may change the target through its reference or refuse it. After a refusal the line
    // is drawn again at the old target.
    const bool allowed = Vertical ? RowMoveTarget(FMoveIndex, target, MousePt)
                                  : ColumnMoveTarget(FMoveIndex, target, MousePt);
    if (allowed) FMovePos = target;
    DrawMoveLine();
}

void TQVclCustomGrid::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    // A handler may cancel the drag and so reset FGridState. The state at entry is kept for the
    // error path, which must still know whether a timer runs and whether the editor mode was put
    // aside.
    const TGridState state = FGridState;
    // the handlers a release runs (the selection's, the click's, the fixed cell's) may free the grid
    const TSurvival self(this);
    try {
        TGridDrawInfo info;
        ComputeDrawGeometry(info);
        switch (FGridState) {
        case gsSelecting:
            // The selection is first stretched to the point of release, because the last move
            // message may lie some way back. Only then do the timer stop, the editor return and
            // the click run.
            MouseMove(Shift, X, Y);
            if (!self) return;
            KillTimer(Handle(), cGridTimer);
            RefreshEditorWindow();
            if (!self) return;
            Click();
            if (!self) return;
            break;
        case gsRowSizing:
        case gsColSizing: {
            DrawSizingLine(info);
            const TGridAxisDrawInfo& a = FGridState == gsColSizing ? info.Horz : info.Vert;
            Integer pos = FSizingPos;
            if (FGridState == gsColSizing && UseRightToLeftAlignment()) pos = ClientWidth() - pos;
            Integer start = a.FixedBoundary;
            // Finds where the sized line begins by adding up the lines before it. A fixed line is
            // counted from the grid's edge, and a scrolling one from the fixed boundary and the
            // first visible cell, since the scrolled-out cells take no room.
            const Integer first = FSizingIndex < a.FixedCellCount ? 0 : a.FirstGridCell;
            if (FSizingIndex < a.FixedCellCount) start = a.GridBegin;
            // Hidden lines have a negative extent and are skipped. With a boundary at 65, first
            // cell 1, widths of 64 and lines of 1, column 3 starts at 65 + 65 + 65 = 195; a border
            // released at 295 makes it 100 wide.
            for (Integer i = first; i < FSizingIndex; ++i) {
                const Integer e = a.GetExtent(i);
                if (e >= 0) start = GridAdvance(start, e, a.EffectiveLineWidth);
            }
            const Integer size = pos - start;
            // A border dragged back to the line's start or beyond it gives 1 or less, and the old
            // size then stays.
            if (size > 1) {
                if (FGridState == gsColSizing) SetColWidths(FSizingIndex, size);
                else SetRowHeights(FSizingIndex, size);
                NotifyFormDesigner();
            }
            break;
        }
        case gsRowMoving:
        case gsColMoving: {
            // The line is erased while FGridState still names the move, because DrawMoveLine draws
            // nothing in the normal state.
            DrawMoveLine();
            KillTimer(Handle(), cGridTimer);
            const TPoint pt(X, Y);
            if (FGridState == gsRowMoving) {
                // The hook is asked before the indexes are compared, since it may change either of
                // them. Equal indexes mean that the line was dropped where it came from, and
                // nothing is reordered.
                if (RowMoveFinishing(FMoveIndex, FMovePos, pt) && FMoveIndex != FMovePos) {
                    ReorderRow(FMoveIndex, FMovePos);
                    if (!self) return;
                    NotifyFormDesigner();
                }
            } else if (ColumnMoveFinishing(FMoveIndex, FMovePos, pt) && FMoveIndex != FMovePos) {
                ReorderColumn(FMoveIndex, FMovePos);
                if (!self) return;
                NotifyFormDesigner();
            }
            FEditorMode = FEditorModeBeforeMoving;
            RefreshEditorWindow();
            if (!self) return;
            break;
        }
        default: {
            // MouseDown hid the editor window, and this brings it back after a press that started
            // no drag, provided the editor mode is still on.
            RefreshEditorWindow();
            if (!self) return;
            // A fixed cell counts as clicked only when the press marked its hot rectangle and the
            // pointer has not left it since. The cell under the release is then tested against the
            // option for its own side, rows or columns.
            if (Button == mbLeft && FHotTrackCell.Pressed && FHotTrackCell.Rect.Left != -1) {
                const TGridCoord cell = CellCoordAtPoint(X, Y, info);
                if ((cell.X >= 0 && cell.X < FFixedCols && cell.Y >= 0 && FOptions.Contains(goFixedColClick)) ||
                    (cell.Y >= 0 && cell.Y < FFixedRows && cell.X >= 0 && FOptions.Contains(goFixedRowClick)))
                    NotifyFixedCellClick(cell.X, cell.Y);
                if (!self) return;
            }
            break;
        }
        }
        // The base class runs before the state returns to normal, so the application's handler can
        // still find the grid in its drag state.
        TCustomControl::MouseUp(Button, Shift, X, Y);
        if (!self) return;
    } catch (...) {
        if (!self) throw;
        // A handler that raised ends the mouse operation all the same: no timer runs on, and a move gives the
        // editor back its mode.
        if (state == gsSelecting || state == gsRowMoving || state == gsColMoving) KillTimer(Handle(), cGridTimer);
        if (state == gsRowMoving || state == gsColMoving) FEditorMode = FEditorModeBeforeMoving;
        FGridState = gsNormal;
        FHotTrackCell.Pressed = false;
        InvalidateCellRange(FHotTrackCell.Rect);
        throw;
    }
    FGridState = gsNormal;
    FHotTrackCell.Pressed = false;
    if (FHotTrackCell.Rect.Left != -1) InvalidateCellRange(FHotTrackCell.Rect);
}

void TQVclCustomGrid::DetectSizingState(Integer X, Integer Y, TGridState& State, Integer& Index, Integer& SizingPos,
                                        Integer& SizingOfs, TGridDrawInfo& FixedInfo) {
    // No hit is reported from the start, so each early return and each search without a result
    // needs no further work.
    State = gsNormal;
    Index = -1;
    const TGridOptions options = Designing() ? FOptions + DesignOptionsBoost : FOptions;
    if (!options.Contains(goRowSizing) && !options.Contains(goColSizing)) return;
    // These writes change the caller's geometry as well, since FixedInfo is passed by reference.
    // The search needs the extents measured within the window's edges.
    FixedInfo.Horz.GridBegin = GetEdgeWidth();
    FixedInfo.Horz.GridExtent = ClientWidth() - GetEdgeWidth();
    FixedInfo.Vert.GridBegin = GetEdgeHeight();
    FixedInfo.Vert.GridExtent = ClientHeight() - GetEdgeHeight();
    auto testAxis = [&](const TGridAxisDrawInfo& a, Integer n, TGridState hitState) {
        const Integer lw = a.EffectiveLineWidth;
        // The zone around a line is at least 7 pixels wide and roughly centred on thin lines. A
        // line of 1 at 120 is gripped from 117 to 123; a line of 10 is gripped over exactly its
        // own width.
        const Integer zone = std::max(7, lw);
        const Integer before = lw > 6 ? 0 : (7 - lw) / 2;
        Integer line = a.FixedBoundary;
        for (Integer i = a.FirstGridCell; i < a.GridCellCount; ++i) {
            const Integer e = a.GetExtent(i);
            if (e < 0) continue;
            // The sum reaches the border behind cell i, so a hit there sizes the cell before the
            // border. The line width is added only after the test. Hidden cells are skipped, and
            // their borders cannot be gripped.
            line = GridAdvance(line, e);
            if (line > a.GridBoundary) break;
            const Integer zoneStart = line - before;
            if (n >= zoneStart && n < zoneStart + zone) {
                State = hitState;
                SizingPos = line;
                SizingOfs = line - n;
                Index = i;
                return;
            }
            line += lw;
        }
        // When the cells reach the end of the window, the last one may be cut off and its real
        // border out of reach. The window's edge then stands in for it and sizes the cell after
        // the last full one, or the last cell of all if there is none after.
        if (a.GridBoundary == a.GridExtent) {
            const Integer zoneStart = a.GridExtent - before;
            if (n >= zoneStart && n < zoneStart + zone) {
                State = hitState;
                SizingPos = a.GridExtent;
                SizingOfs = a.GridExtent - n;
                Index = std::min(a.LastFullVisibleCell + 1, a.GridCellCount - 1);
            }
        }
    };
    const Integer hx = UseRightToLeftAlignment() ? ClientWidth() - X : X;
    // Columns are sized only within the header rows and rows only within the fixed columns, so a
    // grid without fixed cells on that side offers no border to drag.
    if (hx > FixedInfo.Horz.FixedBoundary && options.Contains(goColSizing)) {
        if (Y < FixedInfo.Vert.FixedBoundary) testAxis(FixedInfo.Horz, hx, gsColSizing);
    } else if (Y > FixedInfo.Vert.FixedBoundary && options.Contains(goRowSizing)) {
        if (hx < FixedInfo.Horz.FixedBoundary) testAxis(FixedInfo.Vert, Y, gsRowSizing);
    }
}

bool TQVclCustomGrid::Sizing(Integer X, Integer Y) {
    // A drag of any kind counts, and not only sizing, so an operation once begun keeps answering
    // true wherever the pointer goes.
    if (FGridState != gsNormal) return true;
    TGridDrawInfo info;
    ComputeDrawGeometry(info);
    TGridState state;
    Integer index = 0, pos = 0, ofs = 0;
    DetectSizingState(X, Y, state, index, pos, ofs, info);
    return state != gsNormal;
}

// The sizing and moving lines are drawn inverted straight on the window, so that a second drawing erases them.
void TQVclCustomGrid::InvertLine(const TRect& R) {
    if (!HandleAllocated() || R.IsEmpty()) return;
    HDC dc = GetDC(Handle());
    if (!dc) return;
    // Every second pixel is inverted in a chequered pattern. The pattern goes by window
    // coordinates and not by the rectangle's corner, and inverting twice restores the colour, so
    // the same rectangle drawn again hits the same pixels and removes the line.
    for (Integer y = R.Top; y < R.Bottom; ++y)
        for (Integer x = R.Left; x < R.Right; ++x)
            if ((x + y) % 2 == 0) ::SetPixel(dc, x, y, ColorToRGB(::GetPixel(dc, x, y)) ^ 0xFFFFFF);
    ReleaseDC(Handle(), dc);
}

void TQVclCustomGrid::DrawSizingLine(const TGridDrawInfo& DrawInfo) {
    // The line is one pixel at 96 dots per inch and two at 192. MulDiv rounds to the nearest
    // number, so 144 gives two as well.
    const Integer w = std::max(1, MulDiv(1, ScreenPixelsPerInch(), 96));
    if (FGridState == gsRowSizing) {
        if (UseRightToLeftAlignment())
            InvertLine(TRect(DrawInfo.Horz.GridExtent - DrawInfo.Horz.GridBoundary, FSizingPos, DrawInfo.Horz.GridExtent,
                             FSizingPos + w));
        else InvertLine(TRect(0, FSizingPos, DrawInfo.Horz.GridBoundary, FSizingPos + w));
    } else if (FGridState == gsColSizing)
        InvertLine(TRect(FSizingPos, 0, FSizingPos + w, DrawInfo.Vert.GridBoundary));
}

void TQVclCustomGrid::DrawMoveLine() {
    // The line is five pixels wide and lies on the edge where the moved row or column will land.
    // Moving row 2 to row 5 marks the bottom of row 5, and moving row 5 to row 2 marks the top of
    // row 2.
    const TRect cell = CellRect(FGridState == gsColMoving ? FMovePos : 0, FGridState == gsRowMoving ? FMovePos : 0);
    if (FGridState == gsRowMoving) {
        const Integer y = FMoveIndex < FMovePos ? cell.Bottom : cell.Top;
        InvertLine(TRect(0, y - 2, ClientWidth(), y + 3));
    } else if (FGridState == gsColMoving) {
        bool right = FMoveIndex < FMovePos;
        if (UseRightToLeftAlignment()) right = !right;
        const Integer x = right ? cell.Right : cell.Left;
        InvertLine(TRect(x - 2, 0, x + 3, ClientHeight()));
    }
}

// Ends a drag without carrying it out. The lines are erased before FGridState is reset, because
// both drawing methods read that state to know what to draw.
void TQVclCustomGrid::CancelMouseMode() {
    TGridDrawInfo info;
    ComputeDrawGeometry(info);
    switch (FGridState) {
    case gsSelecting: KillTimer(Handle(), cGridTimer); break;
    case gsRowSizing:
    case gsColSizing: DrawSizingLine(info); break;
    case gsRowMoving:
    case gsColMoving:
        DrawMoveLine();
        KillTimer(Handle(), cGridTimer);
        break;
    default: break;
    }
    FGridState = gsNormal;
}

void TQVclCustomGrid::HandleTimer() {
    // A tick may already be waiting in the queue when the timer is stopped, and it is ignored
    // here.
    if (FGridState != gsSelecting && FGridState != gsRowMoving && FGridState != gsColMoving) return;
    TPoint pt;
    // A timer message carries no mouse position, so the pointer is asked for. This is what lets
    // the scrolling go on while the mouse is held still.
    GetCursorPos(pt);
    pt = ScreenToClient(pt);
    TGridDrawInfo info;
    ComputeDrawGeometry(info);
    const TGridCoord cell = CellCoordAtPoint(pt.X, pt.Y, info);
    if (FGridState == gsSelecting) {
        TAutoScrollDirections dir;
        // The geometry is counted from the right edge in a right-to-left grid. Beyond the visible
        // cells is then on the left of the window, and the higher columns lie there.
        if (UseRightToLeftAlignment()) {
            if (pt.X < ClientWidth() - info.Horz.FullVisBoundary) dir.Include(sdRight);
            else if (pt.X > ClientWidth() - info.Horz.FixedBoundary) dir.Include(sdLeft);
        } else {
            if (pt.X < info.Horz.FixedBoundary) dir.Include(sdLeft);
            else if (pt.X > info.Horz.FullVisBoundary) dir.Include(sdRight);
        }
        if (pt.Y < info.Vert.FixedBoundary) dir.Include(sdUp);
        else if (pt.Y > info.Vert.FullVisBoundary) dir.Include(sdDown);
        if (!dir.Empty()) AutoScrollTick(dir);
    } else if (FGridState == gsRowMoving) SetCurrentAndScroll(pt.Y, cell.Y, info, true, SB_VERT, pt);
    else SetCurrentAndScroll(pt.X, cell.X, info, false, SB_HORZ, pt);
}

// ---- Messages ---------------------------------------------------------------------------------------------------
void TQVclCustomGrid::WndProc(TMessage& Message) {
    if (Message.Msg == WM_UPDATEUISTATE) {
        Message.Result = 1;
        return;
    }
    TCustomControl::WndProc(Message);
}

// Cases that return have dealt with the message completely, calling the base class themselves
// where it is needed. Cases that break leave it to the base class at the end.
void TQVclCustomGrid::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_ERASEBKGND: {
        if (m.WParam) {
            const Integer w = GetSystemMetrics(SM_CXVSCROLL), h = GetSystemMetrics(SM_CYHSCROLL);
            const TRect corner(ClientWidth() - w, ClientHeight() - h, ClientWidth(), ClientHeight());
            if (HandleAllocated() && (GetWindowLong(Handle(), GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL)) ==
                                         NativeInt(WS_HSCROLL | WS_VSCROLL))
                FillRectColor(reinterpret_cast<HDC>(m.WParam), corner, Color());
        }
        DoEraseBackground(m);
        m.Result = 1;
        return;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
        (void)ApplyScrollAction(m.Msg == WM_HSCROLL ? SB_HORZ : SB_VERT, Integer(m.WParam & 0xFFFF),
                          Integer((m.WParam >> 16) & 0xFFFF), true);
        return;
    case WM_SIZE: {
        // the OnResize, and the OnTopLeftChanged of rows brought back into the window, may free the grid
        const TSurvival alive(this);
        TCustomControl::Dispatch(m);
        // A false answer from SyncScrollRanges ends the handling, just as a grid freed by the
        // resize does.
        if (!alive || !SyncScrollRanges()) return;
        Invalidate();
        return;
    }
    case CM_SHOWINGCHANGED:
        TCustomControl::Dispatch(m);
        if (Showing()) (void)SyncScrollRanges();  // nothing follows
        return;
    case WM_GETDLGCODE: {
        // Tells Windows which keys the grid takes itself. Arrows are always taken; Tab and
        // characters depend on the options and are left to the form under row selection.
        LRESULT r = DLGC_WANTARROWS;
        if (!FOptions.Contains(goRowSelect)) {
            if (FOptions.Contains(goTabs)) r |= DLGC_WANTTAB;
            if (FOptions.Contains(goEditing)) r |= DLGC_WANTCHARS;
        }
        m.Result = r;
        return;
    }
    case CM_WANTSPECIALKEY:
        TCustomControl::Dispatch(m);
        if (FOptions.Contains(goEditing) && m.WParam == VK_RETURN) m.Result = 1;
        return;
    case WM_CHAR:
        // Backspace and printable characters open the editor. The other control characters, Enter
        // among them, go on to the base class and so to KeyPress.
        if (FOptions.Contains(goEditing) && (m.WParam == 8 || m.WParam > 31)) {
            // the form sees the character first; one it swallows opens no editor
            Char ch = Char(m.WParam);
            // the form's handlers may free it with the grid
            const TSurvival self(this);
            TTypedCharPreview preview(this, ch);
            if (ch != 0 && self) EnterEditorModeWithChar(ch);
            return;
        }
        break;
    case WM_COMMAND:
        // Change notices of other child windows are not the editor's and pass on. For the editor's
        // own, the text is stored at each change and not only when the editor closes.
        if (FInplaceEdit && FInplaceEdit->HandleAllocated() && HWND(m.LParam) == FInplaceEdit->Handle() &&
            Word(m.WParam >> 16) == EN_CHANGE) {
            UpdateText();
            return;
        }
        break;
    case WM_KILLFOCUS: {
        // The focus going to the grid's own editor does not leave the grid (no exit).
        const bool toEditor = FInplaceEdit && FInplaceEdit->HandleAllocated() && HWND(m.WParam) == FInplaceEdit->Handle();
        // the exit may free the grid
        const TSurvival self(this);
        if (!toEditor) TCustomControl::Dispatch(m);
        if (!self) return;
        if (CaretWindow() == Handle()) DestroyCaret();
        InvalidateSelection();
        // The window is hidden only when the focus really leaves the grid. On the way to the
        // editor this would close the very window that is receiving the focus.
        if (!toEditor) HideEditorWindow();
        return;
    }
    case WM_SETFOCUS: {
        const bool fromEditor = FInplaceEdit && FInplaceEdit->HandleAllocated() && HWND(m.WParam) == FInplaceEdit->Handle();
        // the OnEnter may free the grid
        const TSurvival self(this);
        // Coming back from the editor is no enter, since no exit was run on the way there. The
        // form is only told that the grid has the focus again.
        if (!fromEditor) TCustomControl::Dispatch(m);
        else if (TCustomForm* form = ParentForm()) form->FocusChanged(this);
        if (!self) return;
        CreateCaret(Handle(), 0, 0);
        if (!fromEditor) {
            InvalidateSelection();
            RefreshEditorWindow();
        }
        return;
    }
    case WM_TIMER:
        if (m.WParam == cGridTimer) HandleTimer();
        return;
    case WM_CANCELMODE:
        TCustomControl::Dispatch(m);
        CancelMouseMode();
        return;
    case CM_CANCELMODE:
        if (FInplaceEdit) FInplaceEdit->Perform(CM_CANCELMODE, m.WParam, m.LParam);
        TCustomControl::Dispatch(m);
        CancelMouseMode();
        return;
    case CM_MOUSELEAVE: {
        // the leave handler may free the grid
        const TSurvival self(this);
        TCustomControl::Dispatch(m);
        if (self && FHotTrackCell.Rect.Left != -1) {
            InvalidateCellRange(FHotTrackCell.Rect);
            FHotTrackCell.Rect = TGridRect{-1, -1, -1, -1};
            FHotTrackCell.Pressed = false;
        }
        return;
    }
    case WM_LBUTTONDBLCLK:
        // A double click: the mouse-down handling with the double-click state.
        MouseDown(mbLeft, KeyboardShiftState() | (1 << ssDouble) | (1 << ssLeft),
                  static_cast<SmallInt>(m.LParam & 0xFFFF), static_cast<SmallInt>((m.LParam >> 16) & 0xFFFF));
        return;
    case WM_LBUTTONDOWN: {
        // the press's handlers may free the grid
        const TSurvival self(this);
        TCustomControl::Dispatch(m);
        // The time of this press is left with the editor. When the press has opened the editor,
        // the second press of a double click lands on the editor's window, which uses the time to
        // recognise the pair.
        if (self && FInplaceEdit) FInplaceEdit->SetClickTime(Integer(GetMessageClock()));
        return;
    }
    case WM_NCHITTEST:
        TCustomControl::Dispatch(m);
        // WM_SETCURSOR brings no position, so the point is remembered here for it. The halves of
        // the parameter are signed: left of or above the main screen, a word such as 0xFFF6 means
        // -10.
        FHitTest = ScreenToClient(TPoint(static_cast<SmallInt>(m.LParam & 0xFFFF),
                                         static_cast<SmallInt>((m.LParam >> 16) & 0xFFFF)));
        return;
    case WM_SETCURSOR: {
        // The sizing cursors over line borders; anything else shows the grid's own Cursor.
        TGridState state = gsNormal;
        if ((m.LParam & 0xFFFF) == HTCLIENT) {
            state = FGridState;
            // During a drag the state alone decides the cursor, so the sizing cursor stays when
            // the pointer runs ahead of the border.
            if (state == gsNormal) {
                TGridDrawInfo info;
                ComputeDrawGeometry(info);
                Integer index = 0, pos = 0, ofs = 0;
                DetectSizingState(FHitTest.X, FHitTest.Y, state, index, pos, ofs, info);
            }
        }
        if (state == gsRowSizing || state == gsColSizing) {
            SetMouseCursor(state == gsRowSizing ? crVSplit : crHSplit);
            m.Result = 1;
            return;
        }
        break;
    }
    case CM_DESIGNHITTEST:
        // At design time a nonzero answer gives the mouse to the grid instead of the designer, so
        // borders can be dragged there while other places still select the control.
        m.Result = Sizing(static_cast<SmallInt>(m.LParam & 0xFFFF), static_cast<SmallInt>((m.LParam >> 16) & 0xFFFF))
                       ? -1
                       : 0;
        return;
    case CM_FONTCHANGED:
        if (FInplaceEdit) FInplaceEdit->SetFont(Font());
        break;
    case CM_CTL3DCHANGED: {
        // the children told first may free the grid
        const TSurvival self(this);
        TCustomControl::Dispatch(m);
        if (self) RecreateWnd();
        return;
    }
    case WM_MOUSEWHEEL: {
        // The wheel's movement is a signed word: 0xFF88 means -120, one notch towards the user.
        const Integer delta = static_cast<SmallInt>((m.WParam >> 16) & 0xFFFF);
        const TPoint pos(static_cast<SmallInt>(m.LParam & 0xFFFF), static_cast<SmallInt>((m.LParam >> 16) & 0xFFFF));
        m.Result = DoMouseWheel(KeyboardShiftState(), delta, pos) ? 1 : 0;
        return;
    }
    default: break;
    }
    TCustomControl::Dispatch(m);
}

// ---- In-place editor --------------------------------------------------------------------------------------------
TQVclInplaceEdit::TQVclInplaceEdit(TComponent* AOwner) : TCustomMaskEdit(AOwner) {
    // The font comes from LoadEditor, not from the parent. The editor is no tab stop, since the
    // keyboard reaches it through the grid, and it stays invisible until InternalMove has given it
    // a cell's rectangle.
    SetParentFont(false);
    SetTabStop(false);
    fBorderExStyle = 0;
    SetDoubleBuffered(false);
    SetVisible(false);
}

void TQVclInplaceEdit::CreateParams(TCreateParams& Params) {
    TCustomMaskEdit::CreateParams(Params);
    // The cell already has its grid lines, so both kinds of border are taken away after the base
    // class has set its styles.
    Params.ExStyle &= ~Cardinal(WS_EX_CLIENTEDGE);
    Params.Style &= ~Cardinal(WS_BORDER);
    // Multi-line so that the text rectangle can be set inside the cell.
    Params.Style |= ES_MULTILINE;
}

bool TQVclInplaceEdit::EditCanModify() { return FGrid ? FGrid->EditorMayModify() : true; }

void TQVclInplaceEdit::EditorBoundsChanged() {
    // The text is kept 2 pixels from the left, top and right; a cell of 64 by 24 gives a rectangle
    // from (2, 2) to (62, 24). The edit control recalculates this rectangle when it is resized, so
    // this must run after each change of size.
    TRect r(2, 2, Width() - 2, Height());
    Perform(EM_SETRECTNP, 0, LPARAM(&r));
    Perform(EM_SCROLLCARET, 0, 0);
}

void TQVclInplaceEdit::ReloadEditorContents() {
    // the emptied text's change handler, and the cell's handlers, may free the grid, and the editor with it
    const TSurvival self(this);
    // The old text goes before the mask changes, so that the former cell's text does not meet the
    // new cell's mask. The mask is then in place when the new text arrives. The limit comes last,
    // and LoadEditor reads it back.
    SetText(String());
    if (!self) return;
    const String mask = FGrid->GetEditMask(FGrid->Col(), FGrid->Row());
    if (!self) return;
    SetEditMask(mask);
    const String text = FGrid->EditTextOfCell(FGrid->Col(), FGrid->Row());
    if (!self) return;
    SetText(text);
    if (self) SetMaxLength(FGrid->GetEditLimit());
}

// Both ends of the selection lie past the text and are cut back to its end, which leaves an empty
// selection with the caret behind the last character.
void TQVclInplaceEdit::Deselect() { Perform(EM_SETSEL, WPARAM(0x7FFFFFFF), LPARAM(-1)); }

void TQVclInplaceEdit::Invalidate() {
    if (!HandleAllocated()) return;
    ValidateRect(Handle(), nullptr);
    InvalidateRect(Handle(), nullptr, true);
    if (FGrid && FGrid->HandleAllocated()) {
        // The grid under the editor is marked for painting too, so the cell appears properly when
        // the editor moves away or hides. It is marked without erasing the background, which
        // avoids a flash.
        TRect r = BoundsRect();
        ValidateRect(FGrid->Handle(), &r);
        InvalidateRect(FGrid->Handle(), &r, false);
    }
}

// False means only that the editor was freed on the way, with its grid. An editor that was already
// hidden answers true.
bool TQVclInplaceEdit::Hide() {
    if (!HandleAllocated() || !IsWindowVisible(Handle())) return true;
    Invalidate();
    // The focus goes to the grid before the window hides: hiding a focused control hands the focus to the form,
    // and the grid would take it back as coming from outside (an enter, and the editor shown again). The exit
    // that the focus's going runs may free the grid with this editor.
    const TSurvival self(this);
    if (Focused() && FGrid && FGrid->HandleAllocated()) ::SetFocus(FGrid->Handle());
    if (!self) return false;
    SetWindowPos(Handle(), 0, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOMOVE | SWP_NOSIZE);
    // The window is already hidden at this point; this brings the control's own property into line
    // with it.
    TCustomMaskEdit::SetVisible(false);
    return true;
}

bool TQVclInplaceEdit::PosEqual(const TRect& ARect) { return BoundsRect() == ARect; }

// Asks the window itself and not the control's property, so an editor inside a hidden form counts
// as not visible.
bool TQVclInplaceEdit::Visible() { return HandleAllocated() && IsWindowVisible(Handle()); }

bool TQVclInplaceEdit::InternalMove(const TRect& ALoc, bool Redraw) {
    if (ALoc.IsEmpty()) return Hide();
    HandleNeeded();
    // Whether the editor was hidden must be asked before it is shown below. A newly shown editor
    // is always painted, even when the caller asked for no repaint.
    Redraw = Redraw || !Visible();
    // Marks the place being left; the second call further down marks the new one.
    Invalidate();
    // the new size's handlers, and the focus taken from the grid, may free this editor with the grid
    const TSurvival self(this);
    SetBounds(ALoc.Left, ALoc.Top, ALoc.Width(), ALoc.Height());
    if (!self) return false;
    TCustomMaskEdit::SetVisible(true);
    SetWindowPos(Handle(), 0, ALoc.Left, ALoc.Top, ALoc.Width(), ALoc.Height(), SWP_SHOWWINDOW | SWP_NOREDRAW);
    EditorBoundsChanged();
    if (Redraw) Invalidate();
    // The editor takes the focus only from its own grid. An always shown editor therefore does not
    // draw the focus from another control when the grid scrolls.
    if (FGrid && FGrid->Focused()) ::SetFocus(Handle());
    return bool(self);
}

bool TQVclInplaceEdit::Move(const TRect& ALoc) { return InternalMove(ALoc, true); }

bool TQVclInplaceEdit::UpdateLoc(const TRect& ALoc) { return InternalMove(ALoc, false); }

void TQVclInplaceEdit::SetFocus() {
    if (Visible()) ::SetFocus(Handle());
}

void TQVclInplaceEdit::WndProc(TMessage& m) {
    if (m.Msg == WM_SETFOCUS) {
        // The grid stays the form's active control while its editor has the focus; a form that does not
        // take the grid (disabled on the way up, another form) does not get a focused editor either.
        TCustomForm* form = ParentForm();
        // The form is asked before the message is passed on, so that a refusal leaves the edit
        // control without its focus handling.
        if (form && FGrid && !form->SetFocusedControl(FGrid)) return;
        Dispatch(m);
        if (form && FGrid) form->FocusChanged(FGrid);
        return;
    }
    if (m.Msg == WM_LBUTTONDOWN) {
        // a press in the text focuses the editor, though it is no tab stop (an editor always shown stays
        // unfocused while another control has the focus)
        if (!TabStop() && CanFocus() && !Focused()) SetFocus();
        // ticks differ as unsigned numbers (the clock wraps); 0 is no click of the grid waiting
        if (FClickTime != 0 && Cardinal(GetMessageClock()) - Cardinal(FClickTime) < GetDoubleClickTime())
            m.Msg = WM_LBUTTONDBLCLK;
        // The stored time serves one press only, so a third press is an ordinary click again. A
        // press turned into a double click reaches Dispatch as such and calls the grid's DblClick.
        FClickTime = 0;
    }
    TCustomMaskEdit::WndProc(m);
}

void TQVclInplaceEdit::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_GETDLGCODE:
        TCustomMaskEdit::Dispatch(m);
        m.Result |= DLGC_WANTARROWS | DLGC_WANTCHARS;
        if (FGrid && FGrid->Options().Contains(goTabs)) m.Result |= DLGC_WANTTAB;
        return;
    case WM_PASTE:
    case WM_CLEAR:
    case WM_CUT:
        // Paste, clear and cut can arrive without a key, from a menu for instance, so the
        // read-only test in KeyDown would not catch them.
        if (EditCanModify()) TCustomMaskEdit::Dispatch(m);
        return;
    // Hide and InternalMove show and hide the window themselves, so the base class must not answer
    // the same change with its own.
    case CM_SHOWINGCHANGED: return;
    case WM_LBUTTONDBLCLK:
        if (FGrid) FGrid->DblClick();
        return;
    case WM_MOUSEWHEEL:
        if (FGrid) {
            // The wheel scrolls the grid even with the pointer over the editor, which has only its
            // one cell's text to show.
            m.Result = FGrid->Perform(WM_MOUSEWHEEL, m.WParam, m.LParam);
            return;
        }
        break;
    default: break;
    }
    TCustomMaskEdit::Dispatch(m);
}

void TQVclInplaceEdit::KeyDown(Word& Key, TShiftState Shift) {
    // the grid's key handlers may free the grid, and this editor with it: the key then goes nowhere
    const TSurvival self(this);
    // The key is zeroed after the grid has had it, so the edit control does not act on it too.
    // Only the caller's variable is written after the call, which still works when the editor is
    // gone.
    auto sendToGrid = [&]() {
        FGrid->GridKeyDown(Key, Shift);
        Key = 0;
    };
    const bool forward = FGrid->Options().Contains(goAlwaysShowEditor);
    const Integer len = Integer(Text().size());
    TPoint caretPt;
    GetCaretPos(caretPt);
    // The selection's two ends do not tell at which of them the caret stands, so its character
    // index is found from its position in the window.
    const Integer caret = Integer(Perform(EM_CHARFROMPOS, 0, LPARAM(caretPt.X & 0xFFFF)));
    Cardinal selStart = 0, selEnd = 0;
    Perform(EM_GETSEL, WPARAM(&selStart), LPARAM(&selEnd));
    // The caret is at an end only when nothing or the whole text is selected. In a text of 4,
    // caret 4 with selection 4 to 4 or 0 to 4 counts as the right side; selection 2 to 4 does not,
    // and the arrow then first drops the selection.
    const bool rightSide = caret == len && (selStart == 0 || selStart == selEnd) && Integer(selEnd) == len;
    const bool leftSide = caret == 0 && selStart == 0 && (selEnd == 0 || Integer(selEnd) == len);
    const bool ctrl = InShiftState(Shift, ssCtrl);
    switch (Key) {
    // These keys have no use in a one-cell text and always go to the grid, in whatever mode the
    // editor is.
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_ESCAPE: sendToGrid(); break;
    case VK_INSERT:
        // Insert alone goes to the grid. Shift+Insert pastes and is dropped for a read-only cell;
        // other combinations stay with the editor.
        if (Shift == 0) sendToGrid();
        else if (Shift == (1 << ssShift) && !FGrid->EditorMayModify()) Key = 0;
        break;
    case VK_LEFT:
    case VK_HOME:
        // Only an always shown editor passes these on, and then only with Ctrl or with the caret
        // already at that end. An editor opened by the user keeps them for moving in the text.
        if (forward && (ctrl || leftSide)) sendToGrid();
        break;
    case VK_RIGHT:
    case VK_END:
        if (forward && (ctrl || rightSide)) sendToGrid();
        break;
    case VK_F2:
        FGrid->OnKeyDown(FGrid, Key, Shift);
        if (!self) return;
        // The handler may have taken F2. If not, F2 in an open editor drops the selection and puts
        // the caret at the end, and zeroing it keeps the handler below from seeing the same key
        // twice.
        if (Key == VK_F2) {
            Deselect();
            Key = 0;
        }
        break;
    case VK_TAB:
        if (!InShiftState(Shift, ssAlt)) sendToGrid();
        break;
    case VK_DELETE:
        if (ctrl) sendToGrid();
        else if (!FGrid->EditorMayModify()) Key = 0;
        break;
    default: break;
    }
    if (Key != 0) {
        // Keys that stay with the editor are shown to the grid's handler first, so the application
        // gets one OnKeyDown whichever of the two windows has the focus.
        FGrid->OnKeyDown(FGrid, Key, Shift);
        if (self && Key != 0) TCustomMaskEdit::KeyDown(Key, Shift);
    }
}

void TQVclInplaceEdit::KeyPress(Char& Key) {
    // the grid's OnKeyPress may free the grid, and this editor with it: the character then goes nowhere
    const TSurvival self(this);
    FGrid->GridKeyPress(Key);
    if (!self) {
        Key = 0;
        return;
    }
    // The grid may refuse printable characters one by one. The beep comes only for these, and the
    // zero then ends the handling in the switch.
    if (Key >= 32 && !FGrid->EditorAcceptsKey(Key)) {
        Key = 0;
        MessageBeep(0);
    }
    switch (Key) {
    case 0: return;
    case u'\t':
    case 27: Key = 0; return;
    case u'\r': {
        // Enter comes this far when the grid has not used it to close the editor, as with
        // goAlwaysShowEditor. It then switches between the whole text selected and nothing
        // selected.
        Cardinal selStart = 0, selEnd = 0;
        Perform(EM_GETSEL, WPARAM(&selStart), LPARAM(&selEnd));
        if (selStart == 0 && Integer(selEnd) == Integer(Text().size())) Deselect();
        else SelectAll();
        Key = 0;
        return;
    }
    default: break;
    }
    // These control codes change no text and pass even in a read-only cell. Backspace, paste and
    // cut, codes 8, 22 and 24, are not among them and need the grid's permission, as printable
    // characters do.
    const bool passes = (Key <= 7) || (Key >= 10 && Key <= 12) || (Key >= 14 && Key <= 21) || Key == 23 ||
                        Key == 25 || Key == 26 || (Key >= 28 && Key <= 31);
    if (!passes && !FGrid->EditorMayModify()) Key = 0;
    if (Key != 0) TCustomMaskEdit::KeyPress(Key);
}

void TQVclInplaceEdit::KeyUp(Word& Key, TShiftState Shift) { FGrid->GridKeyUp(Key, Shift); }

// The editor is a multi-line edit, which takes Enter and Escape itself (they toggle and forward, not press the
// form's buttons); Tab it takes as the grid does, with goTabs.
bool TQVclInplaceEdit::WantsKey(Word Key) const {
    if (Key == VK_RETURN || Key == VK_ESCAPE) return true;
    if (Key == VK_TAB) return FGrid && FGrid->Options().Contains(goTabs);
    return TCustomMaskEdit::WantsKey(Key);
}

// ---- Draw grid --------------------------------------------------------------------------------------------------
void TQVclCustomDrawGrid::MouseToCell(Integer X, Integer Y, Integer& ACol, Integer& ARow) {
    const TGridCoord c = MouseCoord(X, Y);
    ACol = c.X;
    ARow = c.Y;
}

void TQVclCustomDrawGrid::DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState) {
    if (!OnDrawCell) return;
    TRect r = ARect;
    // The handler gets window coordinates. In a window 300 wide, a cell from 10 to 74 is handed
    // over as 226 to 290; both edges are computed before either is stored, since each depends on
    // the other's old value.
    if (UseRightToLeftAlignment()) {
        const Integer l = ClientWidth() - r.Right, rr = ClientWidth() - r.Left;
        r.Left = l;
        r.Right = rr;
    }
    OnDrawCell(this, ACol, ARow, r, AState);
}

bool TQVclCustomDrawGrid::CellMayBecomeCurrent(Integer ACol, Integer ARow) {
    // The answer starts as true, so a handler that leaves it alone accepts the cell.
    bool canSelect = true;
    OnSelectCell(this, ACol, ARow, canSelect);
    return canSelect;
}

String TQVclCustomDrawGrid::GetEditMask(Integer ACol, Integer ARow) {
    String value;
    OnGetEditMask(this, ACol, ARow, value);
    return value;
}

String TQVclCustomDrawGrid::EditTextOfCell(Integer ACol, Integer ARow) {
    String value;
    OnGetEditText(this, ACol, ARow, value);
    return value;
}

// With the change notices and the hide both storing the text, the handler may get each typed state
// and then the final text once more.
void TQVclCustomDrawGrid::StoreEditText(Integer ACol, Integer ARow, const String& Value) {
    OnSetEditText(this, ACol, ARow, Value);
}

void TQVclCustomDrawGrid::NotifyTopLeftChanged() {
    // the editor moved may run its exit, which may free the grid
    const TSurvival self(this);
    // The editor is moved first, so the handler finds it already at the cell's new place.
    TQVclCustomGrid::NotifyTopLeftChanged();
    if (self) OnTopLeftChanged(this);
}

const TPublishedInfo* TQVclDrawGrid::QxPublishedInfo() {
    // A property equal to its Default is not written to the form, so each default here has to
    // match the value a new grid starts with. A Stored condition asks the grid itself whether the
    // value is worth writing.
    return QxPublish<TQVclDrawGrid>([](TPublisher<TQVclDrawGrid>& p) {
        p.Property(u"BevelEdges", &TQVclDrawGrid::BevelEdges, &TQVclDrawGrid::SetBevelEdges)
            .Default(TBevelEdges{beLeft, beTop, beRight, beBottom});
        p.Property(u"BevelInner", &TQVclDrawGrid::BevelInner, &TQVclDrawGrid::SetBevelInner)
            .Default(bvRaised);
        p.Property(u"BevelKind", &TQVclDrawGrid::BevelKind, &TQVclDrawGrid::SetBevelKind).Default(bkNone);
        p.Property(u"BevelOuter", &TQVclDrawGrid::BevelOuter, &TQVclDrawGrid::SetBevelOuter)
            .Default(bvLowered);
        p.Property(u"BevelWidth", &TQVclDrawGrid::BevelWidth, &TQVclDrawGrid::SetBevelWidth).Default(1);
        p.Property(u"BiDiMode", &TQVclDrawGrid::BiDiMode, &TQVclDrawGrid::SetBiDiMode).Stored(&TQVclDrawGrid::IsBiDiModeStored);
        p.Property(u"BorderStyle", &TQVclDrawGrid::BorderStyle, &TQVclDrawGrid::SetBorderStyle).Default(bsSingle);
        // the grid paints its own window colour: only another colour is written
        p.Property(u"Color", &TQVclDrawGrid::Color, &TQVclDrawGrid::SetColor)
            .Default(clWindow)
            .Stored(&TQVclDrawGrid::IsColorStored)
            .Idents(ColorToIdent, IdentToColor);
        p.Property(u"ColCount", &TQVclDrawGrid::ColCount, &TQVclDrawGrid::SetColCount).Default(5);
        // Registered without a setter: the grid hands out its own constraints object, whose parts
        // are changed in place. Touch is published the same way.
        p.Property(u"Constraints", &TQVclDrawGrid::Constraints);
        p.Property(u"Ctl3D", &TQVclDrawGrid::Ctl3D, &TQVclDrawGrid::SetCtl3D).Stored(&TQVclDrawGrid::IsCtl3DStored);
        p.Property(u"DefaultColWidth", &TQVclDrawGrid::DefaultColWidth, &TQVclDrawGrid::SetDefaultColWidth).Default(64);
        p.Property(u"DefaultColAlignment", &TQVclDrawGrid::DefaultColAlignment, &TQVclDrawGrid::SetDefaultColAlignment).Default(taLeftJustify);
        p.Property(u"DefaultRowHeight", &TQVclDrawGrid::DefaultRowHeight, &TQVclDrawGrid::SetDefaultRowHeight)
            .Default(24);
        p.Property(u"DefaultDrawing", &TQVclDrawGrid::DefaultDrawing, &TQVclDrawGrid::SetDefaultDrawing).Default(true);
        p.Property(u"DoubleBuffered", &TQVclDrawGrid::DoubleBuffered, &TQVclDrawGrid::SetDoubleBuffered).Stored(&TQVclDrawGrid::IsDoubleBufferedStored);
        p.Property(u"DragCursor", &TQVclDrawGrid::DragCursor, &TQVclDrawGrid::SetDragCursor).Default(crDrag).Idents(CursorToIdent, IdentToCursor);
        p.Property(u"DragKind", &TQVclDrawGrid::DragKind, &TQVclDrawGrid::SetDragKind).Default(dkDrag);
        p.Property(u"DragMode", &TQVclDrawGrid::DragMode, &TQVclDrawGrid::SetDragMode).Default(dmManual);
        p.Property(u"DrawingStyle", &TQVclDrawGrid::DrawingStyle, &TQVclDrawGrid::SetDrawingStyle).Default(gdsThemed);
        p.Property(u"FixedColor", &TQVclDrawGrid::FixedColor, &TQVclDrawGrid::SetFixedColor)
            .Default(clBtnFace)
            .Idents(ColorToIdent, IdentToColor);
        p.Property(u"FixedCols", &TQVclDrawGrid::FixedCols, &TQVclDrawGrid::SetFixedCols).Default(1);
        p.Property(u"RowCount", &TQVclDrawGrid::RowCount, &TQVclDrawGrid::SetRowCount).Default(5);
        p.Property(u"FixedRows", &TQVclDrawGrid::FixedRows, &TQVclDrawGrid::SetFixedRows).Default(1);
        p.Property(u"GradientEndColor", &TQVclDrawGrid::GradientEndColor, &TQVclDrawGrid::SetGradientEndColor)
            .Stored(&TQVclDrawGrid::IsGradientEndColorStored)
            .Idents(ColorToIdent, IdentToColor);
        p.Property(u"GradientStartColor", &TQVclDrawGrid::GradientStartColor, &TQVclDrawGrid::SetGradientStartColor)
            .Default(clWhite)
            .Idents(ColorToIdent, IdentToColor);
        p.Property(u"GridLineWidth", &TQVclDrawGrid::GridLineWidth, &TQVclDrawGrid::SetGridLineWidth).Default(1);
        p.Property(u"Options", &TQVclDrawGrid::Options, &TQVclDrawGrid::SetOptions).Stored(&TQVclDrawGrid::IsOptionsStored);
        p.Property(u"ParentBiDiMode", &TQVclDrawGrid::ParentBiDiMode, &TQVclDrawGrid::SetParentBiDiMode).Default(true);
        p.Property(u"ParentColor", &TQVclDrawGrid::ParentColor, &TQVclDrawGrid::SetParentColor).Default(false);
        p.Property(u"TabStop", &TQVclDrawGrid::TabStop, &TQVclDrawGrid::SetTabStop).Default(true);
        p.Property(u"ParentCtl3D", &TQVclDrawGrid::ParentCtl3D, &TQVclDrawGrid::SetParentCtl3D).Default(true);
        p.Property(u"ParentDoubleBuffered", &TQVclDrawGrid::ParentDoubleBuffered, &TQVclDrawGrid::SetParentDoubleBuffered).Default(true);
        p.Property(u"ParentShowHint", &TQVclDrawGrid::ParentShowHint, &TQVclDrawGrid::SetParentShowHint).Default(true);
        p.Property(u"PopupMenu", &TQVclDrawGrid::PopupMenu, &TQVclDrawGrid::SetPopupMenu);
        p.Property(u"ScrollBars", &TQVclDrawGrid::ScrollBars, &TQVclDrawGrid::SetScrollBars).Default(ssBoth);
        p.Property(u"Touch", &TQVclDrawGrid::Touch);
        p.Property(u"StyleElements", &TQVclDrawGrid::StyleElements, &TQVclDrawGrid::SetStyleElements).Default(TStyleElements{seFont, seClient, seBorder});
        p.Property(u"StyleName", &TQVclDrawGrid::StyleName, &TQVclDrawGrid::SetStyleName);
        // These two have no setter because they are results of the current layout and not
        // settings.
        p.Property(u"VisibleColCount", &TQVclDrawGrid::VisibleColCount);
        p.Property(u"VisibleRowCount", &TQVclDrawGrid::VisibleRowCount);
        // An event is a plain member, so the same member serves for reading and for writing.
        p.Property(u"OnClick", &TQVclDrawGrid::OnClick, &TQVclDrawGrid::OnClick);
        p.Property(u"OnColumnMoved", &TQVclDrawGrid::OnColumnMoved, &TQVclDrawGrid::OnColumnMoved);
        p.Property(u"OnContextPopup", &TQVclDrawGrid::OnContextPopup, &TQVclDrawGrid::OnContextPopup);
        p.Property(u"OnDblClick", &TQVclDrawGrid::OnDblClick, &TQVclDrawGrid::OnDblClick);
        p.Property(u"OnDragDrop", &TQVclDrawGrid::OnDragDrop, &TQVclDrawGrid::OnDragDrop);
        p.Property(u"OnDragOver", &TQVclDrawGrid::OnDragOver, &TQVclDrawGrid::OnDragOver);
        p.Property(u"OnDrawCell", &TQVclDrawGrid::OnDrawCell, &TQVclDrawGrid::OnDrawCell);
        p.Property(u"OnEndDock", &TQVclDrawGrid::OnEndDock, &TQVclDrawGrid::OnEndDock);
        p.Property(u"OnEndDrag", &TQVclDrawGrid::OnEndDrag, &TQVclDrawGrid::OnEndDrag);
        p.Property(u"OnEnter", &TQVclDrawGrid::OnEnter, &TQVclDrawGrid::OnEnter);
        p.Property(u"OnExit", &TQVclDrawGrid::OnExit, &TQVclDrawGrid::OnExit);
        p.Property(u"OnFixedCellClick", &TQVclDrawGrid::OnFixedCellClick, &TQVclDrawGrid::OnFixedCellClick);
        p.Property(u"OnGesture", &TQVclDrawGrid::OnGesture, &TQVclDrawGrid::OnGesture);
        p.Property(u"OnGetEditMask", &TQVclDrawGrid::OnGetEditMask, &TQVclDrawGrid::OnGetEditMask);
        p.Property(u"OnGetEditText", &TQVclDrawGrid::OnGetEditText, &TQVclDrawGrid::OnGetEditText);
        p.Property(u"OnKeyDown", &TQVclDrawGrid::OnKeyDown, &TQVclDrawGrid::OnKeyDown);
        p.Property(u"OnKeyPress", &TQVclDrawGrid::OnKeyPress, &TQVclDrawGrid::OnKeyPress);
        p.Property(u"OnKeyUp", &TQVclDrawGrid::OnKeyUp, &TQVclDrawGrid::OnKeyUp);
        p.Property(u"OnMouseActivate", &TQVclDrawGrid::OnMouseActivate, &TQVclDrawGrid::OnMouseActivate);
        p.Property(u"OnMouseDown", &TQVclDrawGrid::OnMouseDown, &TQVclDrawGrid::OnMouseDown);
        p.Property(u"OnMouseEnter", &TQVclDrawGrid::OnMouseEnter, &TQVclDrawGrid::OnMouseEnter);
        p.Property(u"OnMouseLeave", &TQVclDrawGrid::OnMouseLeave, &TQVclDrawGrid::OnMouseLeave);
        p.Property(u"OnMouseMove", &TQVclDrawGrid::OnMouseMove, &TQVclDrawGrid::OnMouseMove);
        p.Property(u"OnMouseUp", &TQVclDrawGrid::OnMouseUp, &TQVclDrawGrid::OnMouseUp);
        p.Property(u"OnMouseWheelDown", &TQVclDrawGrid::OnMouseWheelDown, &TQVclDrawGrid::OnMouseWheelDown);
        p.Property(u"OnMouseWheelUp", &TQVclDrawGrid::OnMouseWheelUp, &TQVclDrawGrid::OnMouseWheelUp);
        p.Property(u"OnRowMoved", &TQVclDrawGrid::OnRowMoved, &TQVclDrawGrid::OnRowMoved);
        p.Property(u"OnSelectCell", &TQVclDrawGrid::OnSelectCell, &TQVclDrawGrid::OnSelectCell);
        p.Property(u"OnSetEditText", &TQVclDrawGrid::OnSetEditText, &TQVclDrawGrid::OnSetEditText);
        p.Property(u"OnStartDock", &TQVclDrawGrid::OnStartDock, &TQVclDrawGrid::OnStartDock);
        p.Property(u"OnStartDrag", &TQVclDrawGrid::OnStartDrag, &TQVclDrawGrid::OnStartDrag);
        p.Property(u"OnTopLeftChanged", &TQVclDrawGrid::OnTopLeftChanged, &TQVclDrawGrid::OnTopLeftChanged);
    });
}
