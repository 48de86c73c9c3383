#pragma once

#include <QImage>

#include <string>

namespace quillora::testing {

// A region of the test desktop's root window, as the screen shows it; a null image when the
// region lies outside the screen or there is no display.
QImage captureRootRegion(int x, int y, int width, int height);

// Saves the image as NAME.png in the build folder's test-captures/, for a person to look at
// when a test fails; returns the file's path, empty when it could not be written.
std::string saveCapture(const QImage& image, const std::string& name);

}  // namespace quillora::testing
