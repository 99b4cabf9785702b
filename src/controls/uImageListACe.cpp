/*
 * Keeps descriptions of named image lists, each owning one list that is filled from a bitmap
 * resource when first needed. Start-up prepares the resources, then registers and loads the
 * built-in table; lists handed over by callers join the same collection with an empty resource
 * name, which exempts them from reloading. Look-ups ignore the case of A to Z and hand out
 * pointers that the service continues to own. A colour number set on the service takes effect only
 * when the component images are loaded again, and that reload refills the existing list objects,
 * so pointers already handed out stay valid.
 */
#include "controls/uImageListACe.h"

#include "controls/uQCLBitmap.h"
#include "controls/uQCLImageList.h"
#include "platform/rtl/StrUtils.h"
#include "runtime/iGenericsCollectionsFactory.h"

namespace {

// The mask colour of all built-in lists: pixels of this colour become transparent.
constexpr TColor kMaskColor = clFuchsia;

// Lower case of the letters A to Z only, as the names are compared.
String AsciiLower(const String& s) {
    // Works on a copy. Adding 32 turns 'A' (65) into 'a' (97); accented and other letters stay as
    // they are, so they must match exactly.
    String r = s;
    for (char16_t& c : r)
        if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    return r;
}

// Has the signature of TQxImageListDescriptionFactory, so that RegisterDescription can take it as
// a pointer. The caller owns the result.
TQxImageListDescription* NewDescription(const String& AImageListName, Integer AGlyphCount, Integer AWidth,
                                        Integer AHeight, const String& AResourceName, TColor AMaskColor) {
    return new TQxImageListDescription(AImageListName, AGlyphCount, AWidth, AHeight, AResourceName, AMaskColor);
}

} // namespace

// The table is built on the first call and shared afterwards. Width is that of a whole entry, not
// of one glyph: ButtonImages has 2 glyphs and is 40 wide by 20 high. Images is not passed on to
// the descriptions. Name and resource name are separate columns and can differ, as in the spelling
// of the MultigridInplaceEditorStyleImages row.
const std::vector<TQxBuiltInImageList>& BuiltInImageLists() {
    static const std::vector<TQxBuiltInImageList> lists = {
        {u"ComponentImages", 1, 16, 16, 42, u"ComponentImages"},
        {u"ButtonImages", 2, 40, 20, 30, u"ButtonImages"},
        {u"ButtonImages2020", 4, 64, 16, 3, u"ButtonImages2020"},
        {u"Button18x18Images2020", 4, 72, 18, 5, u"Button18x18Images2020"},
        {u"ButtonStoreImages2020", 4, 96, 24, 17, u"ButtonStoreImages2020"},
        {u"SearchImages2020", 4, 96, 24, 3, u"SearchImages2020"},
        {u"ExclamationTriangle", 1, 24, 24, 1, u"ExclamationTriangle"},
        {u"ShellActuality2020", 4, 64, 16, 2, u"ShellActuality2020"},
        {u"RestrictionImages", 1, 14, 14, 8, u"RestrictionImages"},
        {u"RestrictionImages2020", 1, 16, 16, 24, u"RestrictionImages2020"},
        {u"EditorIcons", 2, 48, 24, 21, u"EditorIcons"},
        {u"ToolbarImages", 1, 16, 16, 45, u"ToolbarImages"},
        {u"ToolsToolbarImages", 1, 20, 20, 12, u"ToolsToolbarImages"},
        {u"ToolsToolbarDisableImages", 1, 20, 20, 12, u"ToolsToolbarDisableImages"},
        {u"RestrictionSharings", 1, 42, 42, 3, u"RestrictionSharings"},
        {u"RestrictionSharings2020", 4, 340, 58, 3, u"RestrictionSharings2020"},
        {u"WizardImages", 1, 32, 32, 5, u"WizardImages"},
        {u"MessageBoxTypeImages", 1, 32, 32, 6, u"MessageBoxTypeImages"},
        {u"MessageBoxTypeImagesSmall", 1, 24, 24, 6, u"MessageBoxTypeImagesSmall"},
        {u"DataBaseConnectionsImages", 1, 75, 75, 4, u"DataBaseConnectionsImages"},
        {u"AccessRightsImages", 1, 16, 16, 7, u"AccessRightsImages"},
        {u"ScriptingButtons", 2, 40, 20, 9, u"ScriptingButtons"},
        {u"ClassExplorerImages", 1, 16, 16, 12, u"ClassExplorerImages"},
        {u"ExportEditorImages", 1, 16, 16, 12, u"ExportEditorImages"},
        {u"CallCenterImages", 1, 16, 16, 8, u"CallCenterImages"},
        {u"EMailsImages", 1, 14, 16, 3, u"EMailsImages"},
        {u"RolSiteImages", 2, 32, 16, 11, u"RolSiteImages"},
        {u"ScriptDebuggerImages", 1, 16, 16, 12, u"ScriptDebuggerImages"},
        {u"DBNavigatorImages", 2, 28, 13, 11, u"DBNavigatorImages"},
        {u"DBNavigatorImages2020", 4, 64, 16, 12, u"DBNavigatorImages2020"},
        {u"TreeNodeIcons1", 1, 11, 11, 11, u"TreeNodeIcons1"},
        {u"TreeNodeIcons2", 1, 16, 16, 11, u"TreeNodeIcons2"},
        {u"TreeNodeShell", 1, 16, 16, 1, u"TreeNodeShell"},
        {u"DevDocHistoryImages", 1, 16, 16, 6, u"DevDocHistoryImages"},
        {u"FieldTypesImages", 1, 16, 16, 9, u"FieldTypesImages"},
        {u"DefsCompImages", 1, 16, 16, 4, u"DefsCompImages"},
        {u"XMLTreeImages", 1, 16, 16, 4, u"XMLTreeImages"},
        {u"CommDocImages", 1, 16, 16, 4, u"CommDocImages"},
        {u"CryptCertificateImages", 1, 16, 16, 4, u"CryptCertificateImages"},
        {u"POSPrintServerImages", 1, 32, 32, 3, u"POSPrintServerImages"},
        {u"ScriptDebuggerBookmarkImages", 1, 11, 14, 13, u"ScriptDebuggerBookmarkImages"},
        {u"GraphImages", 1, 25, 25, 4, u"GraphImages"},
        {u"DynSqlEditorImages", 1, 16, 16, 2, u"DynSqlEditorImages"},
        {u"StorageExplorerImages", 1, 16, 16, 4, u"StorageExplorerImages"},
        {u"MultigridInplaceEditorStyleImages", 3, 13, 14, 12, u"MultigridInPlaceEditorStyleImages"},
        {u"StateImages", 1, 16, 16, 16, u"StateImages"},
        {u"SiteTopImages", 4, 120, 30, 5, u"SiteTopImages"},
        {u"PopupMenuImages", 4, 25, 25, 12, u"PopupMenuImages"},
        {u"ConnectionColors", 1, 20, 18, 11, u"ConnectionColors"},
        {u"AgendaTileColors", 1, 20, 18, 11, u"AgendaTileColors"},
        {u"AgendaPopupColors", 1, 25, 25, 11, u"AgendaPopupColors"},
        {u"AgendaPopupSelColors", 1, 25, 25, 11, u"AgendaPopupSelColors"},
        {u"AgengaTileImages", 1, 18, 18, 2, u"AgengaTileImages"},
        {u"AgendaTileIndicatorImages", 1, 14, 14, 3, u"AgendaTileIndicatorImages"},
        {u"AgendaTileCloseImages", 1, 16, 16, 1, u"AgendaTileCloseImages"},
        {u"GridsImages2020", 1, 16, 16, 2, u"GridsImages2020"},
        {u"GridIndicators", 1, 9, 7, 14, u"GridIndicators"},
        {u"QueryUncompleteConditions", 1, 16, 16, 1, u"QueryUncompleteConditions"},
    };
    return lists;
}

// ---- TQxImageListDescription ----
TQxImageListDescription::TQxImageListDescription(const String& AImageListName, Integer AGlyphcount, Integer AWidth,
                                                 Integer AHeight, const String& AResourceName, TColor AMaskColor)
    : fImageListName(AImageListName), fGlyphcount(AGlyphcount), fWidth(AWidth), fHeight(AHeight),
      fResourceName(AResourceName), fMaskColor(AMaskColor) {}

// For strips that live in another module; passing 0 has the same effect as the shorter
// constructor.
TQxImageListDescription::TQxImageListDescription(const String& AImageListName, Integer AGlyphcount, Integer AWidth,
                                                 Integer AHeight, const String& AResourceName, TColor AMaskColor,
                                                 NativeUInt AHInstance)
    : TQxImageListDescription(AImageListName, AGlyphcount, AWidth, AHeight, AResourceName, AMaskColor) {
    fHInstance = AHInstance;
}

// Also frees a list that was handed over, so pointers obtained from ImageList end with the
// description.
TQxImageListDescription::~TQxImageListDescription() {
    delete fImageList;
}

// Zero means that no module was given, and the running module's own instance is used instead. The
// leading :: reaches the global function rather than this method.
NativeUInt TQxImageListDescription::HInstance() const {
    return fHInstance != 0 ? fHInstance : ::HInstance();
}

// Replaces and frees the previous list. Handing over the list already held must not delete it,
// hence the comparison before the assignment.
void TQxImageListDescription::AdoptImageList(TQCLImageList* AImageList) {
    if (fImageList != AImageList) delete fImageList;
    fImageList = AImageList;
}

// An existing list object is kept and only filled, which lets ReloadImages use the same path after
// clearing it.
void TQxImageListDescription::CreateAndLoad() {
    if (!fImageList) fImageList = new TQCLImageList(fWidth, fHeight);
    LoadImages();
}

// Clears and refills the same object instead of making a new one, because controls may hold its
// pointer. If no list exists yet, asking for it loads the pictures just once.
void TQxImageListDescription::ReloadImages() {
    if (fImageList) {
        fImageList->Clear();
        CreateAndLoad();
    } else {
        ImageList();
    }
}

// Loads on first use; later calls return the same object.
TQCLImageList* TQxImageListDescription::ImageList() {
    if (!fImageList) CreateAndLoad();
    return fImageList;
}

// Picks the strip for the current colour: with resource ButtonImages and colour 3 it looks for
// "ButtonImages_3" and falls back to "ButtonImages" if there is none. Colour 0 goes straight to
// the plain name. The images are appended, so a caller that reloads has to clear the list first.
void TQxImageListDescription::LoadImages() {
    String name = fResourceName;
    if (fColorForZCL > 0) {
        const String candidate = fResourceName + u"_" + IntToStr(fColorForZCL);
        if (FindBitmapResource(HInstance(), candidate)) name = candidate;
    }
    TQxBitmap bitmap;
    LoadBitmapResource(&bitmap, HInstance(), name);
    // The bitmap's own transparent colour is fixed, while the mask in the next step comes from the
    // description; for the built-in lists both are fuchsia.
    bitmap.SetTransparentColor(clFuchsia);
    fImageList->AddMasked(&bitmap, fMaskColor);
}

// ---- TQxImageListACe ----
void TQxImageListACe::DoInitialize() {
    TQxApplicationContextExtension::DoInitialize();
    // Must come before the component images are loaded below, since their strips are found among
    // these resources.
    InitializeImageListResources();
    // The first load thus uses the plain strips, not a colour variant.
    fColorForZCL = 0;
    // The argument makes the collection own its descriptions: removing one, or releasing the
    // collection, frees it along with its image list.
    fImageListDesc = CFxObjectCollectionsFactory<TQxImageListDescription>::NewObjectList(true);
    ReLoadComponentImages();
}

void TQxImageListACe::DoDispose() {
    // Frees all descriptions and their lists. Look-ups made afterwards find no collection and
    // answer null, false or zero.
    fImageListDesc = nullptr;
    TQxApplicationContextExtension::DoDispose();
}

// Linear search for the first name that matches without regard to A to Z case. The name is
// compared as given, surrounding spaces included, so callers that accept padded names have to trim
// them. Gives null when the collection does not exist.
TQxImageListDescription* TQxImageListACe::FindDescription(const String& AName) {
    if (!fImageListDesc) return nullptr;
    const String name = AsciiLower(AName);
    for (Integer i = 0, n = fImageListDesc->GetCount(); i < n; ++i) {
        TQxImageListDescription* d = fImageListDesc->GetItem(i);
        if (AsciiLower(d->ImageListName()) == name) return d;
    }
    return nullptr;
}

// Rejects blank names and names already in use, ignoring case: "stateimages" cannot join
// "StateImages". Ownership passes to the collection only with the final Add; if an exception
// leaves earlier, the description is still the caller's.
void TQxImageListACe::AddDescription(TQxImageListDescription* ADescription) {
    const String name = Trim(ADescription->ImageListName());
    QX_ASSERT(!name.empty());
    if (FindDescription(name))
        throw EImageListDescriptorAlreadyExists(Format(SImageListAlreadyExists, {ADescription->ImageListName()}));
    fImageListDesc->Add(ADescription);
}

// Registers a new name or refreshes a known one. A known description keeps its size, resource and
// mask; the arguments are then ignored and only its colour and pictures are renewed.
void TQxImageListACe::RegisterDescription(TQxImageListDescriptionFactory ADescriptionClass,
                                          const String& AImageListName, Integer AGlyphCount, Integer AWidth,
                                          Integer AHeight, const String& AResourceName, TColor AMaskColor) {
    if (!FindDescription(AImageListName)) {
        // The smart pointer frees the description if adding it fails, and lets go once the
        // collection owns it.
        std::unique_ptr<TQxImageListDescription> d(
            ADescriptionClass(AImageListName, AGlyphCount, AWidth, AHeight, AResourceName, AMaskColor));
        AddDescription(d.get());
        d.release();
    }
    // Looked up again so that new and existing descriptions take the same route from here.
    TQxImageListDescription* d = FindDescription(AImageListName);
    // a list handed over under this name has no resource: reloading would empty it and then fail
    if (d->ResourceName().empty()) return;
    // Has to precede the reload, which chooses the strip by this number.
    d->SetColorForZCL(fColorForZCL);
    d->ReloadImages();
}

// Takes ownership of AImageList, but only on success. The entry size comes from the list itself.
void TQxImageListACe::RegisterImageList(const String& AImageListName, TQCLImageList* AImageList, Integer ANumGlyphs,
                                        TColor AMaskColor) {
    QX_ASSERT(!AImageListName.empty());
    QX_ASSERT(AImageList != nullptr);
    // a list the service holds already would get a second owner and be freed twice
    if (fImageListDesc)
        for (Integer i = 0, n = fImageListDesc->GetCount(); i < n; ++i)
            QX_ASSERT(!fImageListDesc->GetItem(i)->Holds(AImageList));
    // The empty resource name marks the list as handed over, and RegisterDescription relies on it
    // to leave such a list alone.
    auto d = std::make_unique<TQxImageListDescription>(AImageListName, ANumGlyphs, AImageList->Width(),
                                                       AImageList->Height(), String(), AMaskColor);
    // Called before the list is adopted: if the name is taken, the exception destroys a
    // description that holds nothing, and AImageList still belongs to the caller.
    AddDescription(d.get());
    // owned from here on, also by the description that the list now holds
    d.release()->AdoptImageList(AImageList);
}

Integer TQxImageListACe::ImageListCount() {
    return fImageListDesc ? fImageListDesc->GetCount() : 0;
}

// Only looks at the names, so asking does not load any pictures.
bool TQxImageListACe::ImageListExists(const String& AImageListName) {
    return FindDescription(AImageListName) != nullptr;
}

// Trims the name and loads the list if that has not happened yet. A blank name is a programming
// error, but an unknown one gives null, so callers must check. The service keeps ownership: the
// pointer lasts until the list is deleted or the service is disposed of.
TQCLImageList* TQxImageListACe::GetImageList(const String& AName) {
    const String name = Trim(AName);
    QX_ASSERT(!name.empty());
    TQxImageListDescription* d = FindDescription(name);
    return d ? d->ImageList() : nullptr;
}

// Frees the description and its image list, so no control may still be using that list. Unknown
// names are ignored.
void TQxImageListACe::DeleteImageList(const String& AImageListName) {
    if (!fImageListDesc) return;
    for (Integer i = 0, n = fImageListDesc->GetCount(); i < n; ++i)
        if (SameText(fImageListDesc->GetItem(i)->ImageListName(), AImageListName)) {
            // The count taken before the loop no longer holds after this, hence the immediate
            // return; names are unique, so there is no second match to look for.
            fImageListDesc->Delete(i);
            return;
        }
}

// Serves both the first load and a change of colour. A built-in list that was deleted earlier is
// registered anew here.
void TQxImageListACe::ReLoadComponentImages() {
    for (const TQxBuiltInImageList& l : BuiltInImageLists())
        RegisterDescription(&NewDescription, l.Name, l.GlyphCount, l.Width, l.Height, l.ResourceName, kMaskColor);
}

// An unknown name counts as one glyph per image, so a missing list does not produce zero.
Integer TQxImageListACe::GetGlyphCount(const String& AImageListName) {
    TQxImageListDescription* d = FindDescription(AImageListName);
    return d ? d->Glyphcount() : 1;
}

// The named list and the indexes are checked before the target is cleared, so that an unknown name or
// an index outside the list leaves the target as it was.
void TQxImageListACe::FillImageListWithImages(TQCLImageList* AImageList, const String& AGlobImageListName,
                                              const std::vector<Byte>& AIndexesList) {
    TQCLImageList* source = GetImageList(AGlobImageListName);
    if (!source) throw EImageListACe(Format(SImageListNotExists, {AGlobImageListName}));
    for (Byte index : AIndexesList)
        if (index >= source->Count()) throw EInvalidOperation(u"Image index out of bounds");
    // From here on the target's former images are gone.
    AImageList->Clear();
    TIcon icon;
    // Keeps the order and repeats of the indexes: {3, 3, 0} gives three entries, the first two
    // both showing source image 3. One icon object is reused for all of them.
    for (Byte index : AIndexesList) {
        GetImageList(AGlobImageListName)->GetIcon(index, &icon);
        AImageList->AddIcon(&icon);
    }
}
