/*
 * Shows one form that picks either a file name to save under or a folder, and wraps it in
 * ready-made calls. The form's shared state is fFolder: SetFolder and a pick in the tree change
 * it, the file list is refilled from it, and Folder and FileName build the answer from it. A save
 * runs from Execute with a form, through Execute without arguments and Execute with a window, down
 * to TaskModalDialog, which copies the dialog's fields into a new form and takes the file name and
 * filter index back only on OK. An interaction script skips the handlers and goes through
 * DescribeQuestion and TakeAnswer instead.
 */
#include "controls/iQCLFileDialogs.h"

#include <algorithm>
#include <filesystem>

#include "controls/iShowWindowsACe.h"
#include "controls/uQCLButton.h"
#include "controls/uQCLComboBox.h"
#include "controls/uQCLDialogs.h"
#include "controls/uQCLEdit.h"
#include "controls/uQCLLabel.h"
#include "controls/uQCLPanel.h"
#include "controls/uQCLTreeView.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysInfo.h"
#include "profiler/iProfilerACe.h"
#include "system/iAppContext.h"
#include "platform/rtl/Interaction.h"
#include "platform/rtl/StrUtils.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Windows.h"
#include "runtime/uCoreUtils.h"

namespace {
// One choice of a filter. Extensions is only shown to the user in parentheses; Mask alone decides
// which files are listed.
struct TFilterEntry {
    const char16_t* Description;
    const char16_t* Extensions;
    const char16_t* Mask;
};

const std::vector<TFilterEntry>& FilterEntries(TQCLFileDialogFilterKind AKind) {
    // The row is found by the numeric value of the kind, so the rows must stand in the order of
    // TQCLFileDialogFilterKind: fdfRTFEditor is 3 and takes the fourth row. A new kind needs its
    // row at the same place.
    static const std::vector<std::vector<TFilterEntry>> table = {
        {{u"Spustiteľné súbory", u"exe, cmd, bat", u"*.exe;*.cmd;*.bat"}},
        {{u"ZELVOR report data files", u"zrd", u"*.zrd"}},
        {{u"Zelvor Window Definition", u"zwd", u"*.zwd"}},
        {{u"Rich Text Format", u"rtf", u"*.rtf"}, {u"Textový súbor", u"txt", u"*.txt"}},
        {{u"Excel 5", u"xls", u"*.xls"}},
        {{u"Zelvor Export Format", u"zef", u"*.zef"}, {u"Textový súbor", u"txt", u"*.txt"}},
        {{u"Pakovaný formát", u"qxr", u"*.qxr"}, {u"Streamovaný formát", u"str", u"*.str"}, {u"XML formát", u"xml", u"*.xml"}},
        {{u"Zelvor Report Format", u"zrf", u"*.zrf"}, {u"Textový súbor", u"txt", u"*.txt"}},
        {{u"Súbor zálohy QXB", u"qxb", u"*.qxb"}},
        {{u"Zelvor Export Format", u"zef", u"*.zef"}},
        {{u"Portable Data Format", u"pdf", u"*.pdf"},
         {u"Portable Data Format s el. podpisom", u"pdf", u"*.pdf"},
         {u"Excel 2007", u"xlsx", u"*.xlsx"},
         {u"Excel 5", u"xls", u"*.xls"},
         {u"Excel 95 z grafické předlohy", u"xls", u"*.xls"},
         {u"Textový súbor s oddeľovačmi", u"csv", u"*.csv"},
         {u"Textový súbor", u"txt", u"*.txt"},
         {u"Rich Text Format", u"rtf", u"*.rtf"},
         {u"Hypertext Markup Language", u"htm", u"*.htm"}},
        {{u"XML formát", u"xml", u"*.xml"}},
        {{u"Súbory CFG", u"cfg", u"*.cfg"}},
        {{u"Súbory CFG", u"cfg", u"*.cfg"}, {u"Textový súbor", u"txt", u"*.txt"}},
        {{u"Súbory DBF", u"dbf", u"*.dbf"}},
        {{u"Súbory ODS", u"ods", u"*.ods"}, {u"Súbory SXC", u"sxc", u"*.sxc"}, {u"Všetky súbory", u"*.*", u"*.*"}},
        {{u"Definičný súbor zálohy", u"qxd", u"*.qxd"}},
        {{u"Súbor záplaty", u"qxp", u"*.qxp"}},
        {{u"Súbory initdáta", u"qxa", u"*.qxa"}},
        {{u"Súbor zálohy ZBF", u"zbf", u"*.zbf"}},
        {{u"Databáza FB", u"fdb", u"*.fdb"}},
        {{u"DB Operácie", u"dbo", u"*.dbo"}, {u"Všetky súbory", u"*.*", u"*.*"}},
        {{u"Demodáta", u"dem", u"*.dem"}, {u"Všetky súbory", u"*.*", u"*.*"}},
        {{u"DB Export", u"dbe", u"*.dbe"}, {u"Všetky súbory", u"*.*", u"*.*"}},
        {{u"Test", u"tst", u"*.tst"}, {u"Všetky súbory", u"*.*", u"*.*"}},
        {{u"Excel 95 z grafické předlohy", u"xls", u"*.xls"}},
        {{u"Portable Data Format", u"pdf", u"*.pdf"}},
        {{u"Portable Data Format s el. podpisom", u"pdf", u"*.pdf"}},
        {{u"ZRS - Zelvor Restriction (definície obmedzení)", u"zrs", u"*.zrs"}},
        {{u"Všetky súbory", u"*.*", u"*.*"}},
        {{u"Excel 2007", u"xlsx", u"*.xlsx"}},
        {{u"Excel 97-2003 a Excel 2007 s makrami", u"xls, xlsm", u"*.xls;*.xlsm"}},
        {{u"Textový súbor s oddeľovačmi", u"csv", u"*.csv"}},
    };
    // Catches a kind that has no row; rows in the wrong order pass unnoticed.
    QX_ASSERT(size_t(AKind) < table.size());
    return table[size_t(AKind)];
}

// Empty parts are kept, so the positions of the parts can be relied on: "/home/x" cut at "/" gives
// "", "home" and "x". An empty text gives one empty part, not an empty list.
std::vector<String> Split(const String& AText, Char ADelimiter) {
    std::vector<String> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = AText.find(ADelimiter, start);
        parts.push_back(AText.substr(start, end == String::npos ? String::npos : end - start));
        if (end == String::npos) break;
        start = end + 1;
    }
    return parts;
}

// AMasks holds masks joined by ";", such as "*.exe;*.cmd;*.bat", and one match is enough. "*.*" is
// taken apart from MatchesMask so that it also fits names without a dot. Blank masks are passed
// over, so an empty list fits nothing.
bool MatchesAny(const String& AName, const String& AMasks) {
    for (const String& mask : Split(AMasks, u';'))
        if (!Trim(mask).empty() && (Trim(mask) == u"*.*" || MatchesMask(AName, Trim(mask)))) return true;
    return false;
}

// The folder as typed when it exists (a folder's name may end in a blank), else without the blanks around it.
String TypedFolder(const String& AText) { return DirectoryExists(AText) ? AText : Trim(AText); }

// Returns the control it was given, so that creating, placing and storing it fit one statement.
// The parent may differ from the owner given to the constructor: the two buttons are owned by the
// form but lie on pnBottom.
template <class C> C* Place(C* AControl, TWinControl* AParent, const String& AName, Integer L, Integer T, Integer W,
                            Integer H) {
    AControl->SetName(AName);
    AControl->SetParent(AParent);
    AControl->SetBounds(L, T, W, H);
    return AControl;
}
} // namespace

// The masks and descriptions alternate in the result, which is the shape SetFilter takes apart
// again. For fdfCFGandTXT it is "Súbory CFG (cfg)|*.cfg|Textový súbor (txt)|*.txt". No text of the
// table may hold a "|" of its own, or the pairs would shift.
String GetFileDialogFilter(TQCLFileDialogFilterKind AKind) {
    String result;
    for (const TFilterEntry& e : FilterEntries(AKind)) {
        if (!result.empty()) result += u"|";
        result += String(e.Description) + u" (" + e.Extensions + u")|" + e.Mask;
    }
    return result;
}

// ---- The dialog form ------------------------------------------------------------------------------------------------
TQCLFileDialogForm::TQCLFileDialogForm(TComponent* AOwner, bool AFolderOnly) : TForm(AOwner), fFolderOnly(AFolderOnly) {
    SetName(AFolderOnly ? u"QCLFolderDialog" : u"QCLSaveDialog");
    SetBorderStyle(bsDialog);
    SetBorderIcons(TBorderIcons{biSystemMenu});
    // The heights leave room for the bottom panel of 33: with files 340 - 33 = 307, just where the
    // filter combo ends (286 + 21); for folders 300 - 33 = 267, below the tree that ends at 252.
    SetClientSize(480, AFolderOnly ? 300 : 340);
    SetColor(clBtnFace);
    Font()->SetName(u"MS Shell Dlg 2");
    Font()->SetHeight(-11);
    lblFolder = Place(new TQCLLabel(this), this, u"lblFolder", 8, 8, 460, 13);
    lblFolder->SetCaption(u"Zložka:");
    edFolder = Place(new TQCLEdit(this), this, u"edFolder", 8, 24, 464, 21);
    edFolder->SetTabOrder(0);
    // The typed folder is taken when the focus leaves the edit. Enter presses the default button
    // without moving the focus, which is why OKClick calls the same handler itself.
    edFolder->OnExit = TNotifyEvent(this, &TQCLFileDialogForm::FolderEdited);
    // Beside the file list the tree ends at 188, eight pixels before the list at 196; without the
    // list it takes the full width up to 472.
    tvFolders = Place(new TQCLTreeView(this), this, u"tvFolders", 8, 52, AFolderOnly ? 464 : 180, 200);
    tvFolders->SetTabOrder(1);
    tvFolders->OnChange = TNotifyEvent(this, &TQCLFileDialogForm::FolderPicked);
    lbFiles = Place(new TListBox(this), this, u"lbFiles", 196, 52, 276, 200);
    lbFiles->SetTabOrder(2);
    lbFiles->OnChange = TNotifyEvent(this, &TQCLFileDialogForm::FilePicked);
    lblName = Place(new TQCLLabel(this), this, u"lblName", 8, 264, 80, 13);
    lblName->SetCaption(u"Názov súboru:");
    edName = Place(new TQCLEdit(this), this, u"edName", 96, 260, 376, 21);
    edName->SetTabOrder(3);
    cbFilter = Place(new TQCLComboBox(this), this, u"cbFilter", 96, 286, 376, 21);
    cbFilter->SetStyle(csDropDownList);
    cbFilter->SetTabOrder(4);
    cbFilter->OnChange = TNotifyEvent(this, &TQCLFileDialogForm::FilterChanged);
    // The file controls are hidden, not left out: SetFolder and Refill use the list and the combo
    // in both modes without asking which one it is.
    if (AFolderOnly) {
        lbFiles->SetVisible(false);
        lblName->SetVisible(false);
        edName->SetVisible(false);
        cbFilter->SetVisible(false);
    }
    pnBottom = Place(new TQCLPanel(this), this, u"pnBottom", 0, ClientHeight() - 33, ClientWidth(), 33);
    pnBottom->SetAlign(alBottom);
    pnBottom->SetBevelOuter(bvNone);
    pnBottom->SetCaption(String());
    pnBottom->SetTabOrder(5);
    // With a client width of 480 the OK button spans 318 to 393 and the cancel button 399 to 474,
    // which leaves six pixels between them and six at the edge.
    btnOK = Place(new TQCLButton(this), pnBottom, u"btnOK", ClientWidth() - 162, 5, 75, 23);
    btnOK->SetCaption(u"OK");
    btnOK->SetDefault(true);
    // OK gets no modal result of its own, since OKClick decides whether the form may close; the
    // cancel button closes it directly through mrCancel.
    btnOK->OnClick = TNotifyEvent(this, &TQCLFileDialogForm::OKClick);
    btnCancel = Place(new TQCLButton(this), pnBottom, u"btnCancel", ClientWidth() - 81, 5, 75, 23);
    btnCancel->SetCaption(u"Storno");
    btnCancel->SetCancel(true);
    btnCancel->SetModalResult(mrCancel);
}

// AFilterIndex counts from 1, as FilterIndex does. fMasks runs parallel to the items of the combo:
// the mask of item i is fMasks[i], so the two must be changed together.
void TQCLFileDialogForm::SetFilter(const String& AFilter, Integer AFilterIndex) {
    cbFilter->Items()->Clear();
    fMasks.clear();
    if (!AFilter.empty()) {
        const std::vector<String> parts = Split(AFilter, u'|');
        // Takes the parts two at a time; a last description without a mask is dropped.
        for (size_t i = 0; i + 1 < parts.size(); i += 2) {
            cbFilter->Items()->Add(parts[i]);
            fMasks.push_back(parts[i + 1]);
        }
    }
    // Without a single usable pair all files are offered. This also keeps fMasks from being empty,
    // so that the upper limit of the clamp below does not fall under 0.
    if (fMasks.empty()) {
        cbFilter->Items()->Add(u"Všetky súbory (*.*)");
        fMasks.push_back(u"*.*");
    }
    // From 1-based to 0-based, held within the list: with two filters 0 and 1 give the first, 2
    // and 5 give the second.
    cbFilter->SetItemIndex(std::clamp(AFilterIndex - 1, 0, Integer(fMasks.size()) - 1));
    Refill();
}

Integer TQCLFileDialogForm::FilterIndex() const { return cbFilter->ItemIndex() + 1; }

// A folder that is empty or does not exist is replaced by the current directory, so callers need
// not check it first.
void TQCLFileDialogForm::SetFolder(const String& AFolder) {
    String folder = AFolder;
    if (folder.empty() || !DirectoryExists(folder)) folder = GetCurrentDir();
    // Kept without a trailing delimiter, the form in which FolderEdited compares it. If nothing is
    // left of the root after that, the next line puts the delimiter back.
    fFolder = ExcludeTrailingPathDelimiter(folder);
    if (fFolder.empty()) fFolder = String(1, PathDelim);
    edFolder->SetText(fFolder);
    // Both calls read fFolder, so it must be set before them.
    BuildTree();
    Refill();
}

// Climbs to the root node, whose text is the delimiter itself, and joins the names on the way
// back: "/", "home", "x" become "/home/x". The delimiter is added only where it is not there yet,
// so the root does not double it.
String TQCLFileDialogForm::NodePath(const TTreeNode* ANode) {
    if (!ANode->Parent()) return ANode->Text();
    return IncludeTrailingPathDelimiter(NodePath(ANode->Parent())) + ANode->Text();
}

void TQCLFileDialogForm::LoadSubfolders(TTreeNode* ANode) {
    // A node is read from disk once; picking it again must not add its subfolders a second time.
    if (!fLoaded.insert(ANode).second) return;
    std::vector<String> folders;
    std::error_code ec;
    // With the error code a folder that cannot be opened or read ends the loop instead of
    // throwing, and the node keeps what was found until then.
    for (std::filesystem::directory_iterator it(std::filesystem::path(ToUtf8(NodePath(ANode))), ec), end;
         !ec && it != end; it.increment(ec)) {
        const String name = FromUtf8(it->path().filename().string());
        // An error code of its own: one entry whose type cannot be read is left out without ending
        // the whole loop.
        std::error_code e2;
        if (!name.empty() && name[0] != u'.' && it->is_directory(e2)) folders.push_back(name);
    }
    // the folder on the path that is already here keeps its node
    for (Integer i = 0; i < ANode->Count(); ++i)
        folders.erase(std::remove(folders.begin(), folders.end(), ANode->Item(i)->Text()), folders.end());
    // Only the new names are sorted. A child that BuildTree put on the path before stays first,
    // ahead of them.
    std::sort(folders.begin(), folders.end(), [](const String& A, const String& B) { return AnsiCompareText(A, B) < 0; });
    for (const String& f : folders) tvFolders->Items()->AddChild(ANode, f);
}

void TQCLFileDialogForm::BuildTree() {
    // Selecting the node below may report a change; while the flag is set FolderPicked ignores it,
    // as fFolder and the edit are already right.
    fBuildingTree = true;
    tvFolders->Items()->Clear();
    // The set holds node pointers, which are worthless once the nodes are cleared. A new node at
    // an old address would otherwise count as read.
    fLoaded.clear();
    TTreeNode* node = tvFolders->Items()->Add(nullptr, String(1, PathDelim));
    // only the path down to the folder: the tree does not scroll, so the shown folder must stay in sight;
    // an ancestor's other subfolders are read when it is picked
    for (const String& part : Split(fFolder, PathDelim)) {
        // The leading delimiter of an absolute path gives an empty first part, which the root node
        // already stands for.
        if (part.empty()) continue;
        node->Expand();
        node = tvFolders->Items()->AddChild(node, part);
        node->Parent()->Expand();
    }
    // Only the last node is read and noted in fLoaded. Its ancestors are not noted, so
    // LoadSubfolders still fills in their other children when they are picked.
    LoadSubfolders(node);
    node->Expand();
    tvFolders->SetSelected(node);
    fBuildingTree = false;
}

String TQCLFileDialogForm::Folder() const { return fFolder; }

// In the folder "/data" with the default extension "pdf" or ".pdf", "report" becomes
// "/data/report.pdf", while "report.txt" keeps its own extension. The chosen filter plays no part
// in this. An empty edit gives an empty name, which OKClick takes as no answer yet.
String TQCLFileDialogForm::FileName() const {
    String name = Trim(edName->Text());
    if (name.empty()) return String();
    if (ExtractFileExt(name).empty() && !DefaultExt.empty())
        name += (DefaultExt[0] == u'.' ? String() : String(u".")) + DefaultExt;
    // A name that starts with the delimiter is a full path already and does not depend on the
    // shown folder.
    return name[0] == PathDelim ? name : IncludeTrailingPathDelimiter(fFolder) + name;
}

// Lists the files of fFolder that fit the chosen mask. The name edit is left alone, so a typed
// name survives a change of folder or filter.
void TQCLFileDialogForm::Refill() {
    lbFiles->SetItemIndex(-1);
    lbFiles->Items()->Clear();
    std::vector<String> files;
    std::error_code ec;
    const std::filesystem::path dir(ToUtf8(fFolder));
    // SetFolder may run before SetFilter, as in TaskModalDialog, when there are no masks yet; all
    // files are listed then, until SetFilter refills the list.
    const String mask = cbFilter->ItemIndex() >= 0 && cbFilter->ItemIndex() < Integer(fMasks.size())
                            ? fMasks[size_t(cbFilter->ItemIndex())]
                            : String(u"*.*");
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const String name = FromUtf8(it->path().filename().string());
        if (!name.empty() && name[0] == u'.') continue;
        std::error_code e2;
        // An entry whose type cannot be read counts as a file here, since the check answers false
        // on an error.
        if (!it->is_directory(e2) && MatchesAny(name, mask)) files.push_back(name);
    }
    // The directory iterator gives the entries in no set order.
    std::sort(files.begin(), files.end(), [](const String& A, const String& B) { return AnsiCompareText(A, B) < 0; });
    for (const String& f : files) lbFiles->Items()->Add(f);
}

void TQCLFileDialogForm::FolderPicked(TObject*) {
    TTreeNode* node = tvFolders->Selected();
    // Nothing to do while BuildTree selects its own node, or when no node is selected.
    if (fBuildingTree || !node) return;
    const String path = NodePath(node);
    // The folder may have gone since its parent was read; the form then stays at the folder it
    // had.
    if (!DirectoryExists(path)) return;
    // the tree stays as it is (the picked node lives on): only its subfolders are read
    LoadSubfolders(node);
    node->Expand();
    // Set directly and not through SetFolder, which would rebuild the tree and destroy the node
    // being handled.
    fFolder = path;
    edFolder->SetText(fFolder);
    Refill();
}

void TQCLFileDialogForm::FilePicked(TObject*) {
    const Integer i = lbFiles->ItemIndex();
    // Without a selection, as after Refill, the name in the edit stays.
    if (i >= 0) edName->SetText(lbFiles->Items()->Strings(i));
}

void TQCLFileDialogForm::FilterChanged(TObject*) { Refill(); }

void TQCLFileDialogForm::FolderEdited(TObject*) {
    const String typed = TypedFolder(edFolder->Text());
    // The same folder is not loaded again, so leaving the edit unchanged costs no rebuild of the
    // tree. A folder that does not exist is left in the edit as typed, for OKClick to report.
    if (typed != fFolder && DirectoryExists(typed)) SetFolder(typed);
}

void TQCLFileDialogForm::OKClick(TObject*) {
    // Must come first: FileName below puts the name together with fFolder, which has to follow the
    // text of the folder edit.
    FolderEdited(this);
    if (fFolderOnly) {
        // FolderEdited passes over a missing folder in silence, so the text itself is checked
        // again here and the form stays open.
        if (!DirectoryExists(TypedFolder(edFolder->Text()))) {
            ShowMsg(Caption(), u"Zložka \"" + Trim(edFolder->Text()) + u"\" neexistuje.", QRLMessageBox::mdWarning,
                    this, false, 0);
            return;
        }
        SetModalResult(mrOk);
        return;
    }
    const String name = FileName();
    if (name.empty()) return;
    // A name that is an existing folder opens that folder instead of closing the form, and the
    // name is cleared for the next entry.
    if (DirectoryExists(name)) {
        SetFolder(name);
        edName->SetText(String());
        return;
    }
    // The question is asked only with ofOverwritePrompt set and the file present. Any answer other
    // than Yes returns to the open form.
    if (Options.Contains(ofOverwritePrompt) && FileExists(name) &&
        // Enter keeps the file: No is the default answer
        ShowMsgBox(Caption(), u"Súbor \"" + name + u"\" už existuje. Chcete ho nahradiť?", QRLMessageBox::mdWarning,
                   QRLMessageBox::mdbYesNo, 2, 0, this, false, 0) != mrYes)
        return;
    SetModalResult(mrOk);
}

void TQCLFileDialogForm::DescribeQuestion(TInteractionQuestion& q) {
    q.Kind = TInteractionKind::ikModalDialog;
    q.Caption = Caption();
    q.Input = TInteractionInput::iiText;
    // The current answer goes along as the value, so that it can be confirmed as it is.
    q.Value = fFolderOnly ? fFolder : FileName();
    q.Text = (fFolderOnly ? lblFolder->Caption() : lblName->Caption()) + u"\r\n" + q.Value;
}

// The counterpart of DescribeQuestion: puts the text of the answer into the form, so that Folder
// or FileName returns it just as after a click on OK. Answers other than mrOk pass through and
// leave the form as it was. A missing folder or an empty name turns OK into cancel, since there is
// no open form to return to.
TModalResult TQCLFileDialogForm::TakeAnswer(const TInteractionQuestion&, Integer answer, const String& text) {
    if (answer != mrOk) return answer;
    if (fFolderOnly) {
        if (!DirectoryExists(TypedFolder(text))) return mrCancel;
        SetFolder(TypedFolder(text));
    } else {
        const String name = Trim(text);
        if (name.empty()) return mrCancel;
        // A full path is split between the folder and the name edit, as FileName joins those two;
        // a bare name stays in the folder already shown.
        if (name[0] == PathDelim) {
            SetFolder(ExtractFileDir(name));
            edName->SetText(ExtractFileName(name));
        } else {
            edName->SetText(name);
        }
    }
    return mrOk;
}

TModalResult TQCLFileDialogForm::ShowOnTerminal(std::FILE*, std::FILE*) {
    TInteractionQuestion q;
    DescribeQuestion(q);
    String text = q.Value;
    // TakeAnswer gets the text by reference, so it reads what AskInteraction has put there,
    // whatever the order in which the arguments are evaluated.
    return TakeAnswer(q, AskInteraction(q, &text), text);
}

// ---- The save dialog ------------------------------------------------------------------------------------------------
bool TQCLSaveDialog::Execute(TCustomForm* AParentForm) {
    if (GetCurrentThreadId() != MainThreadID()) {
        // the parent is watched through its own lists, which only the main thread changes
        bool result = false;
        SynchronizeCall([&] { result = Execute(AParentForm); });
        return result;
    }
    // The form is remembered beyond this call: a later Execute without arguments is owned by it
    // too, as long as it lives.
    SetModalParentForm(AParentForm);
    return Execute();
}

void TQCLSaveDialog::SetModalParentForm(TCustomForm* AValue) {
    // Setting the same form again must not disturb its notification. For another form the old one
    // is released before the pointer is overwritten, so just the current form is watched.
    if (AValue == fModalParentForm) return;
    // the sentinels are no forms to watch
    if (fModalParentForm && !IsParentFormSentinel(fModalParentForm)) fModalParentForm->RemoveFreeNotification(this);
    fModalParentForm = AValue;
    if (fModalParentForm && !IsParentFormSentinel(fModalParentForm)) fModalParentForm->FreeNotification(this);
}

void TQCLSaveDialog::Notification(TComponent* AComponent, TOperation AOperation) {
    TComponent::Notification(AComponent, AOperation);
    // A form that is being destroyed is forgotten here, so that the next Execute does not ask a
    // dead form for its window.
    if (AOperation == opRemove && AComponent == fModalParentForm) fModalParentForm = nullptr;
}

void QCLSystemDialogs::SetDialogDataParentWnd(HWND AParentWnd, TQCLDialogData& ADialogData) {
    if (AParentWnd != 0) ADialogData.hwndOwner = AParentWnd;
}

bool TQCLSaveDialog::Execute() {
    if (GetCurrentThreadId() != MainThreadID()) {
        // the parent form's window is made and asked for on the main thread, as forms are; made here it
        // would belong to this thread and never hear the main thread again
        bool result = false;
        SynchronizeCall([&] { result = Execute(); });
        return result;
    }
    // The flag and not the pointer tells that the search was made: where no profiler is found, it
    // is not looked for again at each run.
    if (!fProfilerTaken) {
        fProfilerTaken = true;
        if (IPtr<IQxProfilerACe> service = AppContextSupports<IQxProfilerACe>(GetTopAppContext()))
            fProfiler = service->GetUserInteractionProfiler();
    }
    // Held locally, so that the enter and exit calls reach the same object even if the field
    // should change while the dialog is open.
    const IPtr<IQxProfiler> profiler = fProfiler;
    if (profiler) profiler->EnterProc(u"QCLSaveDialog", u"Execute", nullptr);
    try {
        CheckCanShowWindow(ClassName(), nullptr);
        // the parent-form sentinels are no forms: no window owns the dialog then
        const bool owned = fModalParentForm && !IsParentFormSentinel(fModalParentForm);
        const bool result = Execute(owned ? fModalParentForm->Handle() : HWND(0));
        if (profiler) profiler->ExitProc(u"QCLSaveDialog", u"Execute", nullptr);
        return result;
    } catch (...) {
        // An exception leaves through here, so each EnterProc has its ExitProc on both ways out.
        if (profiler) profiler->ExitProc(u"QCLSaveDialog", u"Execute", nullptr);
        throw;
    }
}

bool TQCLSaveDialog::Execute(HWND AParentWnd) {
    // Asked again because this overload can also be called directly, past the one above.
    CheckCanShowWindow(ClassName(), nullptr);
    fParentWnd = AParentWnd;
    bool result = false;
    // The form is built and shown on the main thread. The locals can be captured by reference
    // because this thread waits for the call.
    SynchronizeCall([&] {
        TQCLDialogData data;
        result = TaskModalDialog(data);
    });
    return result;
}

bool TQCLSaveDialog::TaskModalDialog(TQCLDialogData& ADialogData) {
    QCLSystemDialogs::SetDialogDataParentWnd(fParentWnd, ADialogData);
    // the owner is the form of the given window, whatever form asked for the dialog
    TCustomForm* owner = ADialogData.hwndOwner ? dynamic_cast<TCustomForm*>(FindControl(ADialogData.hwndOwner)) : nullptr;
    std::unique_ptr<TQCLFileDialogForm> form(new TQCLFileDialogForm(nullptr, false));
    form->SetCaption(Title.empty() ? String(u"Uložiť ako") : Title);
    form->DefaultExt = DefaultExt;
    form->Options = Options;
    // The folder of a preset FileName goes before InitialDir; if both are empty, SetFolder falls
    // back to the current directory. "/data/a.pdf" opens "/data" with "a.pdf" in the name edit.
    String folder = ExtractFileDir(FileName);
    if (folder.empty()) folder = InitialDir;
    form->SetFolder(folder);
    form->SetFilter(Filter, FilterIndex);
    form->edName->SetText(ExtractFileName(FileName));
    // On cancel FileName and FilterIndex keep their values, so the dialog can be run again with
    // the same start.
    if (QCLDialog::ShowModal(form.get(), owner) != mrOk) return false;
    FileName = form->FileName();
    FilterIndex = form->FilterIndex();
    return true;
}

bool TQCLSaveDialog::ExecuteDialog(const String& AFilter, const String& ADefaultExt, const String& AInitialDir,
                                   const String& ATitle, const TOpenOptions& AOptions, Integer& AFilterIndex,
                                   String& AFileName, TCustomForm* AParentForm) {
    bool result = false;
    // the whole call runs on the main thread (this thread waits): the dialog, its parent and their windows
    SynchronizeCall([&] {
        TCustomForm* parent = IsParentFormSentinel(AParentForm) ? nullptr : AParentForm;
        TQCLSaveDialog dialog(nullptr);
        dialog.DefaultExt = ADefaultExt;
        dialog.Filter = AFilter;
        dialog.FilterIndex = AFilterIndex;
        dialog.InitialDir = AInitialDir;
        dialog.Title = ATitle;
        dialog.Options = AOptions;
        dialog.FileName = AFileName;
        // Leaves just the lambda: the result stays false and the caller's file name and filter
        // index stay untouched.
        if (!dialog.Execute(parent)) return;
        AFileName = dialog.FileName;
        AFilterIndex = dialog.FilterIndex;
        result = true;
    });
    return result;
}

bool TQCLSaveDialog::ExecuteSimpleDialog(const String& AFilter, const String& ADefaultExt, const String& AInitialDir,
                                         const String& ATitle, Integer& AFilterIndex, String& AFileName,
                                         TCustomForm* AParentForm) {
    return ExecuteDialog(AFilter, ADefaultExt, AInitialDir, ATitle,
                         TOpenOptions{ofOverwritePrompt, ofHideReadOnly, ofEnableSizing}, AFilterIndex, AFileName,
                         AParentForm);
}

// Here AInitialDir stands before ADefaultExt, the other way round than in the overload it calls.
// Both are strings, so the compiler does not notice a mix-up.
bool TQCLSaveDialog::ExecuteSimpleDialog(TQCLFileDialogFilterKind AFilter, const String& AInitialDir,
                                         const String& ADefaultExt, const String& ATitle, Integer& AFilterIndex,
                                         String& AFileName, TCustomForm* AParentForm) {
    return ExecuteSimpleDialog(GetFileDialogFilter(AFilter), ADefaultExt, AInitialDir, ATitle, AFilterIndex,
                               AFileName, AParentForm);
}

bool TQCLSaveDialog::ExecuteSimpleDialog(TQCLFileDialogFilterKind AFilter, const String& AInitialDir,
                                         const String& ADefaultExt, const String& ATitle, String& AFileName,
                                         TCustomForm* AParentForm) {
    // Starts with the first filter; the one chosen by the user is not handed back.
    Integer index = 1;
    return ExecuteSimpleDialog(AFilter, AInitialDir, ADefaultExt, ATitle, index, AFileName, AParentForm);
}

bool SelectFolderDialog(const String& ACaption, String& ADirectory, TCustomForm* AParentForm) {
    std::unique_ptr<TQCLFileDialogForm> form(new TQCLFileDialogForm(nullptr, true));
    form->SetCaption(ACaption);
    // The caption serves twice, as the title of the form and as the label above the folder edit.
    form->lblFolder->SetCaption(ACaption);
    form->SetFolder(ADirectory);
    if (QCLDialog::ShowModal(form.get(), AParentForm == TopMostParentForm ? nullptr : AParentForm) != mrOk)
        return false;
    ADirectory = form->Folder();
    return true;
}
