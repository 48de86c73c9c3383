#pragma once

#include <QRect>
#include <QRectF>

#include "foundation/Geometry.h"

namespace quillora {

// The system's screen frames are y up from the bottom-left corner of the primary screen; Qt's
// geometry is y down from the top-left corner of the virtual desktop. These convert between
// the two over the primary screen's geometry (an empty one without a screen).
QRectF qtGeometryOfYUpFrame(const foundation::Rect& frame);
foundation::Rect yUpFrameOfQtGeometry(const QRectF& geometry);

}  // namespace quillora
