// The style source (a style in memory: header texts, bitmaps, object trees and tables) and the filter that
// reads and writes it as a style file (".vsf": the signature, then a zlib body).
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/StringList.h"
#include "styles/uSeStyleObjects.h"
#include "styles/uSeStyleTables.h"

// Published: Name (the source's own, SourceName here: the component's name is not used), AuthorURL,
// Version, Author, AuthorEMail, MobilePlatform, RetinaDisplay, Description.
class TSeStyleSource : public TComponent {
    QX_CLASS(TSeStyleSource, TComponent)
    QX_PUBLISHED
public:
    explicit TSeStyleSource(TComponent* owner = nullptr);
    ~TSeStyleSource() override;

    void Clear();
    void Assign(TPersistent* source) override;
    // Raises the errors of a damaged body (EReadError, also for a body that ends early); an unknown signature
    // leaves the source empty without an error.
    void LoadFromStream(TStream* stream);
    void SaveToStream(TStream* stream);
    void LoadFromFile(const String& fileName);
    void SaveToFile(const String& fileName);

    void Add(TSeStyleObject* object);
    void Remove(TSeStyleObject* object);
    TSeStyleObject* GetObject(Integer index) const;
    Integer Count() const { return static_cast<Integer>(FObjects.size()); }
    TSeStyleObject* GetObjectByKind(TSeKind kind) const;
    // A top-level name, or "Head\Tail": the descendant Tail of the top-level object Head.
    TSeStyleObject* GetObjectByName(const String& name) const;
    TSeStyleObject* Form() const;
    void ReplaceBitmap(TseBitmap* source, TseBitmap* dest);
    void FillColorsAndFonts();

    TseBitmapList* Bitmaps() const { return FBitmaps.get(); }
    TSeStyleColors* Colors() const { return FColors.get(); }
    TSeStyleSysColors* SysColors() const { return FSysColors.get(); }
    TSeStyleFonts* Fonts() const { return FFonts.get(); }
    TStrings* DisplayNames() const { return FDisplayNames.get(); }
    void SetDisplayNames(TStrings* v) { FDisplayNames->Assign(v); }

    const String& SourceName() const { return FName; }
    void SetSourceName(const String& v) { FName = v; }
    const String& AuthorURL() const { return FAuthorURL; }
    void SetAuthorURL(const String& v) { FAuthorURL = v; }
    const String& Version() const { return FVersion; }
    void SetVersion(const String& v) { FVersion = v; }
    const String& Author() const { return FAuthor; }
    void SetAuthor(const String& v) { FAuthor = v; }
    const String& AuthorEMail() const { return FAuthorEMail; }
    void SetAuthorEMail(const String& v) { FAuthorEMail = v; }
    bool MobilePlatform() const { return FMobilePlatform; }
    void SetMobilePlatform(bool v) { FMobilePlatform = v; }
    bool RetinaDisplay() const { return FRetinaDisplay; }
    void SetRetinaDisplay(bool v) { FRetinaDisplay = v; }
    const String& Description() const { return FDescription; }
    void SetDescription(const String& v) { FDescription = v; }

private:
    friend class TSeStyleFilter;
    void ClearClientMasks();
    String FName = u"Untitled";
    String FAuthorURL;
    String FVersion = u"1.0";
    String FAuthor;
    String FAuthorEMail;
    std::unique_ptr<TStringList> FDisplayNames;
    bool FMobilePlatform = false;
    bool FRetinaDisplay = false;
    String FDescription;
    std::vector<TSeStyleObject*> FObjects;
    std::unique_ptr<TseBitmapList> FBitmaps;
    std::unique_ptr<TSeStyleColors> FColors;
    std::unique_ptr<TSeStyleSysColors> FSysColors;
    std::unique_ptr<TSeStyleFonts> FFonts;
};

using TSeFilterSign = char[13];

class TSeStyleFilter : public TPersistent {
    QX_CLASS(TSeStyleFilter, TPersistent)
public:
    TSeStyleSource* StyleSource() const { return FStyleSource; }
    void SetStyleSource(TSeStyleSource* v) { FStyleSource = v; }
    virtual void ReadSourceBody(TStream* stream);
    virtual void WriteSourceBody(TStream* stream);
    virtual String GetFileExtension() const { return u".vsf"; }
    virtual String GetFilterName() const { return u"VCL Style File"; }
    virtual void ReadStyle(TStream* stream);
    virtual void WriteStyle(TStream* stream);
    String StyleFileDialogFilter() const;

private:
    TSeStyleSource* FStyleSource = nullptr;
    TSeFilterSign FSign = {};
};

// The zlib body of a style file: compressed at the default level, and read back whole (a damaged or
// truncated stream, or one larger than a style can be, raises EReadError).
void CompressStyleBody(const TBytes& body, TStream* out);
TBytes DecompressStyleBody(TStream* in);
