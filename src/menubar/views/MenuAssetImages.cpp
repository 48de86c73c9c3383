#include "menubar/views/MenuAssetImages.h"

#include <QString>

namespace quillora {

QImage menuAssetImage(std::string_view name)
{
    if (name != "WelcomeAppIcon" && name != "apple_intelligence") {
        return {};
    }
    return QImage(QStringLiteral(":/menubar/") + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) +
                  QStringLiteral(".png"));
}

}  // namespace quillora
