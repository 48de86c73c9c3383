#pragma once

#include <QImage>
#include <QSize>
#include <functional>
#include <string>

class QColor;
class QPalette;
class QWidget;

namespace quillora::testing {

// The application's palette turned light or dark (by its window colour), with a blue accent.
QPalette schemePalette(bool dark);

// Saves an image of the run as `<build folder>/screenshots/<name>.png`, to look at when a check
// fails or a view changes.
void saveScreenshot(const QImage& image, const std::string& name);

// Whether an image shows something: at least 1 % of its pixels differ from its most common colour.
bool isNotBlank(const QImage& image);

// Screenshots of a widget at 100 % (grabbed) and at 200 % (rendered into an image of device
// pixel ratio 2), a translucent widget composited over its palette's window colour; saved as
// `<name>@1x.png` and `<name>@2x.png`, and each checked: its pixel size is the widget's size
// times the ratio and it is not blank. Returns the two images (1x, then 2x).
std::pair<QImage, QImage> checkScreenshots(QWidget& widget, const std::string& name);

// The same for a drawing that is not a widget (a tray icon): `render` gives the image at a
// device pixel ratio, composited over `background`; its pixel size must be `size` times the ratio.
std::pair<QImage, QImage> checkScreenshots(const std::function<QImage(double devicePixelRatio)>& render, QSize size,
                                           const QColor& background, const std::string& name);

}  // namespace quillora::testing
