// The script compiler: Pascal source to the intermediate code (an XML document) and the intermediate code to
// the script's items and statements. Installed into the scripting runtime as its compiler factory.
#pragma once

#include <memory>

#include "scripting/uFsScript.h"

class TQxXMLTree;

class TfsILParser : public TfsCustomCompiler {
    QX_CLASS(TfsILParser, TfsCustomCompiler)
public:
    explicit TfsILParser(TfsScript* AProgram);
    ~TfsILParser() override;

    // "PascalScript" (letter case ignored); any other language answers false and compiling it fails.
    bool SelectLanguage(const String& ALanguage) override;
    bool MakeILScript(const String& Text) override;
    // Never raises: every failure becomes the script's error at the position reached.
    void ParseILScript() override;
    void SaveILScript(TStream* AStream, bool AAutoIndent) override;
    bool LoadILScript(TStream* AStream) override;
    // Raises with the compile error's message; the caller owns the result.
    TfsDesignator* CompileDesignator(const String& AILSource) override;

    // The intermediate-code document; nil before MakeILScript or LoadILScript succeeded.
    TQxXMLTree* ILScript() const { return fIL.get(); }

private:
    std::unique_ptr<TQxXMLTree> fIL;
    bool fPascal = true;
};

void InitializeFsCompiler();
void FinalizeFsCompiler();
