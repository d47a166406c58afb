// Builds without libraw read no camera raw files.
#include "measure/linear_photo.h"

namespace lumivex::measure {

std::optional<TLinearPhoto> TLinearPhoto::LoadRaw(const QString&, TMeasureField, QString* error)
{
    *error = QStringLiteral("This build of Lumivex reads no camera raw files: save the photo as JPEG, PNG or TIFF");
    return std::nullopt;
}

} // namespace lumivex::measure
