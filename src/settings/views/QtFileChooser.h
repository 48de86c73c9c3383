#pragma once

#include <QString>

#include "platform/FileChooser.h"

class QWidget;

namespace quillora {

// The open and save panels as application-modal QFileDialogs. The open panel takes one
// existing file whose extension is one of the request's in any letter case; a choice of
// anything else counts as cancelled.
class QtFileChooser final : public platform::FileChooser {
public:
    explicit QtFileChooser(QWidget* parent = nullptr) : parent_(parent) {}

    std::optional<std::filesystem::path> chooseFile(const platform::FileChooserRequest& request) override;
    // The save panel as an application-modal QFileDialog that asks before replacing a file.
    std::optional<std::filesystem::path> chooseSaveLocation(const platform::FileSaveRequest& request) override;

    // The dialog's name filter for the extensions, matching any letter case ("*.[gG][gG][uU][fF]").
    static QString nameFilter(const platform::FileChooserRequest& request);
    // Whether the path names an existing regular file with one of the extensions.
    static bool isAcceptable(const std::filesystem::path& path, const platform::FileChooserRequest& request);

private:
    QWidget* parent_;
};

}  // namespace quillora
