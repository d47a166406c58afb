/*
 * Does the persistence test's drawing by recording it into a single TFrameRecording, which Present
 * hands to the canvas together with the uploaded tiles. Each draw method opens the recording on
 * demand through BeginFrame. EndFrame merely marks it as finished, so its content stays available
 * to Present until the next draw call starts it afresh.
 */
#include "patterns/recorded_persistence_test.h"

#include "util/rounding.h"

#include <QFontMetricsF>
#include <QGuiApplication>

namespace lumivex {

namespace {

// Solid cell tiles 0..5, darkest first.
constexpr QRgb SolidColors[TRecordedPersistenceTestThread::SolidTiles] = {0xFF000000, 0xFF1F1F1F, 0xFF404040,
                                                                          0xFF7F7F7F, 0xFFBFBFBF, 0xFFFFFFFF};
// The image's band tiles by row band (j div 3): brightest at the top.
constexpr int BandTile[5] = {5, 4, 3, 2, 1};
constexpr QRgb Red = 0xFFFF0000, White = 0xFFFFFFFF;

} // namespace

TRecordedPersistenceTestThread::TRecordedPersistenceTestThread(IFramePresenter* canvas, int width, int height,
                                                               int fps, std::unique_ptr<TTileGenerator> generator,
                                                               std::unique_ptr<IMillisecondClock> clock)
    : TPersistenceTestThread(width, height, fps, std::move(generator), std::move(clock)), FCanvas(canvas)
{
    // Checked ahead of CreateResources, which uploads the tiles through the canvas.
    if (!FCanvas)
        throw ERenderThreadError("Failed to CreateCompatibleRenderTarget (hr=0x80004003).");
    // The font has to be set first: MeasureHeader reads it back from FTarget, and the layout and
    // the cell size follow from its height.
    FTarget.SetTextFont(TextFont());
    CreateResources();
}

TRecordedPersistenceTestThread::~TRecordedPersistenceTestThread()
{
    // The worker must have ended before the tiles go, and before this part of the object does,
    // since Execute calls the drawing overrides of this class.
    Terminate();
    WaitFor();
    ReleaseResources();
}

QFont TRecordedPersistenceTestThread::TextFont()
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(14);
    return font;
}

int TRecordedPersistenceTestThread::MeasureHeader()
{
    return int(RoundHalfEven(QFontMetricsF(FTarget.TextFont()).height() + 2));
}

void TRecordedPersistenceTestThread::CreateResources()
{
    TPersistenceTestThread::CreateResources(); // the layout: the tiles' size comes from it
    std::vector<QImage> tiles;
    for (QRgb color : SolidColors) {
        QImage tile(CellSize(), CellSize(), QImage::Format_RGB32);
        tile.fill(color);
        tiles.push_back(tile);
    }
    TTileGenerator& generator = Generator();
    generator.Init(CellSize());
    // Generator tile n lands at index SolidTiles + n, the offset DrawColumn adds, so the solid
    // tiles have to come first.
    for (QImage tile; generator.MakeTile(tile); generator.NextTile())
        tiles.push_back(tile);
    FTiles = FCanvas->UploadTiles(tiles);
    FHaveTiles = true;
}

void TRecordedPersistenceTestThread::ReleaseResources()
{
    // The flag makes a second call do nothing, and also a call before any upload.
    if (FHaveTiles)
        FCanvas->ReleaseTiles(FTiles);
    FHaveTiles = false;
}

void TRecordedPersistenceTestThread::BeginFrame()
{
    // Draw calls between two presents all add to the same recording; starting over here would lose
    // the earlier ones.
    if (FFrameBegun)
        return;
    FTarget.Begin();
    FFrameBegun = true;
    // Just the first recording clears the surface. Later ones hold only the changed parts and
    // count on the previous picture still being there.
    if (!FEverCleared) {
        FTarget.Clear(SolidColors[0]);
        FEverCleared = true;
    }
}

void TRecordedPersistenceTestThread::EndFrame() { FFrameBegun = false; }

void TRecordedPersistenceTestThread::Present() { FCanvas->Present(FTarget, FTiles); }

void TRecordedPersistenceTestThread::DrawColumn(int index, bool showsImage)
{
    BeginFrame();
    const QPoint origin = GridOrigin();
    const int size = CellSize();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < GridRows; ++j) {
            const int x = 3 * index + i, y = j;
            int tile;
            // Cells with an odd x + y are black, the others take the grey of their band of three
            // rows. In column 2, row 4, x = 6 gives an even sum and BandTile[1] = 4, while x = 7
            // gives tile 0.
            if (showsImage)
                tile = (x + y) % 2 == 1 ? 0 : BandTile[j / 3];
            else
                tile = SolidTiles + Generator().SelectTile();
            FTarget.Tile(tile, origin.x() + size * x, origin.y() + size * y);
        }
    }
}

void TRecordedPersistenceTestThread::DrawLegend()
{
    BeginFrame();
    // The block fills the whole bar, so it covers the former text without a clear; the same holds
    // for the status bar.
    FTarget.Text(QRect(0, Height() - HeaderHeight(), Width(), HeaderHeight()), LegendText(Columns()), White);
}

void TRecordedPersistenceTestThread::DrawStatus(std::int64_t elapsedSeconds, int remainingSeconds)
{
    BeginFrame();
    // The text turns red once the countdown has reached 0, together with the change of wording in
    // StatusText.
    FTarget.Text(QRect(0, 0, Width(), HeaderHeight()), StatusText(elapsedSeconds, remainingSeconds),
                 remainingSeconds > 0 ? White : Red);
}

} // namespace lumivex
