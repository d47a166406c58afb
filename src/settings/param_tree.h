#pragma once
// A tree of named parameters and sections in a small text format:
//
//   Update {
//       Version = "1.3.1";
//       Notes = "caf&#233;"   // comments and character references are allowed
//   }
#include "util/errors.h"
#include "util/text_encoding.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;

namespace lumivex {

// A parse or conversion error; the message says what and where.
class EParamTreeError : public EError {
public:
    using EError::EError;
};

class TParamNode {
public:
    static constexpr int MaxDepth = 64; // sections nested deeper are a parse error

    TParamNode();
    explicit TParamNode(const QString& name, const QString& value = QString(), TParamNode* parent = nullptr);
    TParamNode(const TParamNode&) = delete;
    TParamNode& operator=(const TParamNode&) = delete;

    QString Name;
    QString Value;
    std::function<void()> OnChange;

    TParamNode* Parent() const { return FParent; }
    int ChildCount() const { return int(FChildren.size()); }
    TParamNode& ChildAt(int index) const { return *FChildren[index]; }
    bool IsSection() const { return !FChildren.empty(); }

    // Replaces the node by the parsed text; OnChange is raised once, also when parsing fails
    // (the node then keeps what was built before the error).
    void SetText(const QString& text);
    QString GetText() const;

    void LoadFromStream(QIODevice& stream, TTextEncoding encoding = TTextEncoding::Ansi);
    void LoadFromFile(const QString& fileName, TTextEncoding encoding = TTextEncoding::Ansi);
    void SaveToStream(QIODevice& stream, TTextEncoding encoding = TTextEncoding::Ansi) const;
    void SaveToFile(const QString& fileName, TTextEncoding encoding = TTextEncoding::Ansi) const;

    TParamNode& AddChild(const QString& name);
    int FindChild(const QString& name) const;
    TParamNode& Child(const QString& name);

    std::int32_t AsInteger() const;
    double AsFloat() const;
    std::uint32_t AsColor() const;
    std::uint32_t TextCrc() const;

    // The value as a component property "Data": "datahdr" 0x1A, byte count, UTF-16LE text.
    QByteArray ValueData() const;
    // False (value unchanged) unless data is longer than 8 bytes and starts with the header.
    bool SetValueData(const QByteArray& data);

private:
    friend class TParamParser;
    void Clear();
    TParamNode& AppendChild(const QString& name, const QString& value);
    void WriteText(QString& out, int depth) const;
    void Changed();

    TParamNode* FParent = nullptr;
    std::vector<std::unique_ptr<TParamNode>> FChildren;
};

} // namespace lumivex
