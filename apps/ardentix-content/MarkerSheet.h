#pragma once
// The printable AR marker sheet (A4, PDF and PNG) and a recorded camera that looks at it: frames of
// the sheet on a table seen from a moving viewpoint, for the file camera of demos and tests.
#include <cstdint>
#include <string>
#include <vector>

#include "Raster.h"

namespace Ardentix::Content {

class Output;

struct MarkerSheetSpec {
    std::string family = "tag36h11";
    int id = 0;
    double sizeMetres = 0.12;  // edge of the black square as printed
    std::string edition = "Orlanthe Bouw";
};

// A4, portrait; the marker's centre lies at the centre of the page.
inline constexpr int kSheetWidthMm = 210;
inline constexpr int kSheetHeightMm = 297;

// The page at `pixelsPerMm` (10 is 254 dpi). Empty when the family or id is unknown.
Raster drawMarkerSheet(const MarkerSheetSpec& spec, int pixelsPerMm);
// The page as a one-page PDF, drawn in vectors at its true size.
std::vector<std::uint8_t> markerSheetPdf(const MarkerSheetSpec& spec);
// "markers/orlanthe-markers.pdf" and ".png", and the same for the client edition "wintorpe".
bool writeMarkerSheets(Output& out, const MarkerSheetSpec& spec, std::string* error);

struct CameraFramesSpec {
    std::string dir;     // written: frame_0001.jpg ...
    int frames = 48;
    int width = 1280, height = 720;
    double fieldOfView = 60;  // horizontal degrees, the app's default intrinsics
};
// The sheet on a table, the camera swinging from side to side in front of it and back (so that
// the frames loop without a jump). Frame i's camera pose is cameraFramePose(i).
bool writeCameraFrames(const MarkerSheetSpec& sheet, const CameraFramesSpec& spec, std::string* error);
// Eye position (metres, marker frame: x right, y towards the sheet's bottom edge, z into the table).
void cameraFrameEye(int index, int frames, double eye[3]);

}  // namespace Ardentix::Content
