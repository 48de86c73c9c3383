// Time of one placement probe with the Qt rasterizer, on the crops a calibration captures
// around a 14-point and a 24-point field at 1 and 2 pixels per point. A probe renders every
// candidate size at 13 offsets (221 renderings for 14 points, 377 for 24) and compares each
// rendering with the crop; the counter "renderings" gives the number per probe.
#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <memory>

#include "overlay/OverlayPlacementCalibrator.h"
#include "overlay/PlacementCalibrationStore.h"
#include "platform/linux/QtTextMeasurer.h"
#include "support/CalibrationCrops.h"
#include "support/RecordingUserDefaults.h"
#include "support/ScriptedWindowScreenshotService.h"

namespace {

using namespace quillora;

// The region the capture takes around a caret of the field's size in a 420-point field:
// 420 points wide, four line heights tall, the caret's middle two line heights from the bottom.
testing::CalibrationScene sceneFor(double caretHeight)
{
    const double lineHeight = std::max(caretHeight, 16.0);
    const foundation::Rect caret{300, 110, 2, caretHeight};
    return {
        .cropRect = {caret.midX() - 210, caret.midY() - 2 * lineHeight, 420, 4 * lineHeight},
        .fieldFrame = {100, caret.midY() - lineHeight, 420, 2 * lineHeight},
        .caretRect = caret,
    };
}

void probe(benchmark::State& state)
{
    const double fontSize = static_cast<double>(state.range(0));
    const double scale = static_cast<double>(state.range(1));
    platform::QtTextMeasurer measurer;
    testing::RecordingUserDefaults defaults;
    const auto calibrator = std::make_shared<OverlayPlacementCalibrator>(
        std::make_shared<testing::ScriptedWindowScreenshotService>(), [] { return true; }, PlacementCalibrationStore{},
        measurer, defaults);
    const testing::CalibrationScene scene = sceneFor(fontSize / 0.78);
    const std::string text = "The quick brown fox jumps over the lazy dog";
    const CalibrationCrop crop = testing::renderedCrop(measurer, text, fontSize, 2, platform::Color::black(),
                                                       platform::Color::white(), scene, scale);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            calibrator->probePlacement(text, crop.image, fontSize, crop.cropRect, scene.fieldFrame, scene.caretRect));
    }
    state.counters["renderings"] =
        static_cast<double>(OverlayPlacementCalibrator::candidateFontSizes(fontSize).size() * 13);
    state.counters["pixels"] = static_cast<double>(crop.image.width * crop.image.height);
}

BENCHMARK(probe)
    ->ArgNames({"points", "scale"})
    ->Args({14, 1})
    ->Args({14, 2})
    ->Args({24, 1})
    ->Args({24, 2})
    ->Unit(benchmark::kMillisecond);

}  // namespace

// Qt draws the text; like every program, this one creates its Qt application itself, on the
// offscreen platform unless the caller chose another.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
