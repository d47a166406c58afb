// Any text either parses or fails with a message; what parses writes a canonical text
// that parses again to the same text.
#include "settings/param_tree.h"
#include "settings/update_info.h"

#include <QByteArray>

#include <cstdlib>

using namespace lumivex;

namespace {

void Exercise(const TParamNode& node)
{
    try {
        (void)node.AsFloat();
    } catch (const EParamTreeError&) {
    }
    try {
        (void)node.AsColor();
    } catch (const EParamTreeError&) {
    }
    (void)node.AsInteger();
    for (int i = 0; i < node.ChildCount(); ++i)
        Exercise(node.ChildAt(i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (TTextEncoding encoding : {TTextEncoding::Ansi, TTextEncoding::Utf8}) {
        TParamNode root;
        try {
            root.SetText(DecodeText(bytes, encoding));
        } catch (const EParamTreeError&) {
            continue;
        }
        const QString text = root.GetText();
        TParamNode again;
        again.SetText(text); // must not throw
        if (again.GetText() != text)
            std::abort();
        Exercise(root);
        TUpdateInfo info;
        ReadUpdateInfo(root, info);
    }
    return 0;
}
