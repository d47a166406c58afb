/*
 * Runs the AprilTag detector over a photo's grey plane and sorts what it finds by screen corner.
 * FindMarkers sets up a detector for the one call, keeps the best detection per corner, and copies
 * out the ids and corner points before the library's results are freed.
 */
#include "measure/marker_finder.h"

#include <QThread>

#include <apriltag/apriltag.h>
#include <apriltag/tag36h11.h>

#include <algorithm>
#include <memory>

namespace lumivex::measure {

namespace {

// Owns both library objects. The detector goes first on destruction because it still refers to the
// family; copying is barred, as two owners would free them twice.
struct TDetector {
    apriltag_family_t* Family = tag36h11_create();
    apriltag_detector_t* Detector = apriltag_detector_create();
    TDetector() { apriltag_detector_add_family(Detector, Family); }
    ~TDetector()
    {
        apriltag_detector_destroy(Detector);
        tag36h11_destroy(Family);
    }
    TDetector(const TDetector&) = delete;
    TDetector& operator=(const TDetector&) = delete;
};

// Above this many pixels, quads are looked for at half resolution; their edges are refined on the
// full picture, so the corners keep their sub-pixel precision.
constexpr int DecimateAbovePixels = 4'000'000;

} // namespace

int TFoundMarkers::Count() const
{
    return int(std::count_if(ByCorner.begin(), ByCorner.end(), [](const auto& marker) { return marker.has_value(); }));
}

TFoundMarkers FindMarkers(const TLinearPhoto& photo)
{
    TDetector detector;
    detector.Detector->nthreads = std::max(1, QThread::idealThreadCount());
    detector.Detector->quad_decimate = photo.Width() * photo.Height() > DecimateAbovePixels ? 2.0f : 1.0f;
    detector.Detector->refine_edges = true;
    // The rows are packed, so the stride equals the width. The image only borrows the photo's
    // pixels, and the cast is there because the struct has no const pointer.
    image_u8_t image{photo.Width(), photo.Height(), photo.Width(), const_cast<std::uint8_t*>(photo.Grey().data())};
    zarray_t* detections = apriltag_detector_detect(detector.Detector, &image);
    TFoundMarkers found;
    std::array<float, 4> margin{};
    for (int i = 0; i < zarray_size(detections); ++i) {
        apriltag_detection_t* detection = nullptr;
        zarray_get(detections, i, &detection);
        const int corner = CornerOfMarkerId(detection->id);
        // Skips foreign ids and detections no clearer than the one already held. Margins of 40, 55
        // and 50 for one corner leave the second; on a tie the first stays.
        if (corner < 0 || (found.ByCorner[corner] && margin[corner] >= detection->decision_margin))
            continue;
        TFoundMarker marker;
        marker.Id = detection->id;
        for (int k = 0; k < 4; ++k)
            marker.Corners[k] = QPointF(detection->p[k][0], detection->p[k][1]);
        found.ByCorner[corner] = marker;
        margin[corner] = detection->decision_margin;
    }
    apriltag_detections_destroy(detections);
    return found;
}

} // namespace lumivex::measure
