#include "settings/views/QtFileChooser.h"

#include <QFileDialog>
#include <QString>

#include "foundation/Text.h"

namespace quillora {

QString QtFileChooser::nameFilter(const platform::FileChooserRequest& request)
{
    QStringList patterns;
    for (const std::string& extension : request.allowedExtensions) {
        QString pattern = QStringLiteral("*.");
        for (const QChar character : QString::fromStdString(extension)) {
            const QChar lower = character.toLower();
            const QChar upper = character.toUpper();
            pattern += lower == upper ? QString(character) : QStringLiteral("[%1%2]").arg(lower, upper);
        }
        patterns.append(pattern);
    }
    return QStringLiteral("GGUF (%1)").arg(patterns.join(' '));
}

bool QtFileChooser::isAcceptable(const std::filesystem::path& path, const platform::FileChooserRequest& request)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    const std::string extension = path.extension().string();
    for (const std::string& allowed : request.allowedExtensions) {
        if (!extension.empty() &&
            foundation::text::lowercased(extension.substr(1)) == foundation::text::lowercased(allowed)) {
            return true;
        }
    }
    return false;
}

namespace {

// An application-modal panel of the mode, with its accept button's label.
void configure(QFileDialog& dialog, QFileDialog::AcceptMode acceptMode, QFileDialog::FileMode fileMode,
               const std::string& acceptLabel)
{
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setAcceptMode(acceptMode);
    dialog.setFileMode(fileMode);
    dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(acceptLabel));
}

}  // namespace

std::optional<std::filesystem::path> QtFileChooser::chooseFile(const platform::FileChooserRequest& request)
{
    QFileDialog dialog(parent_, QString::fromStdString(request.title));
    configure(dialog, QFileDialog::AcceptOpen, QFileDialog::ExistingFile, request.acceptLabel);
    dialog.setNameFilter(nameFilter(request));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const std::filesystem::path chosen(dialog.selectedFiles().front().toStdString());
    return isAcceptable(chosen, request) ? std::optional(chosen) : std::nullopt;
}

std::optional<std::filesystem::path> QtFileChooser::chooseSaveLocation(const platform::FileSaveRequest& request)
{
    QFileDialog dialog(parent_, QString::fromStdString(request.title));
    configure(dialog, QFileDialog::AcceptSave, QFileDialog::AnyFile, request.acceptLabel);
    const std::string extension = request.suggestedPath.extension().string();
    if (!extension.empty()) {
        dialog.setDefaultSuffix(QString::fromStdString(extension.substr(1)));
    }
    dialog.setDirectory(QString::fromStdString(request.suggestedPath.parent_path().string()));
    dialog.selectFile(QString::fromStdString(request.suggestedPath.filename().string()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}

}  // namespace quillora
