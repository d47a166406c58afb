#pragma once
// The reader of the parameter-tree text format. Internal to the settings library.
#include "settings/param_tree.h"

namespace lumivex {

class TParamParser {
public:
    explicit TParamParser(const QString& text) : T(text) {}
    // Parses the whole text into root (whose name is empty); raises EParamTreeError.
    void Parse(TParamNode& root);

    // The composed message for an error at a position of a document.
    static QString ComposeError(const QString& error, const QString& text, qsizetype position);

private:
    void ParseInto(TParamNode& node, int depth);
    bool AtEnd() const { return P >= T.size(); }
    QChar Cur() const { return T[P]; }
    bool LooksAt(const char* s) const;
    void SkipBlanks();
    QString ReadName();
    QString ReadValue();
    QString ReplaceReferences(const QString& raw) const;
    [[noreturn]] void Fail(const QString& error) const;

    const QString& T;
    qsizetype P = 0;
    qsizetype ElementStart = 0;
};

} // namespace lumivex
