#include "settings/views/DiagnosticsTabWidget.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "menubar/views/MenuColors.h"
#include "menubar/views/MenuSymbols.h"
#include "menubar/views/PaletteFollower.h"
#include "settings/SettingsView.h"
#include "settings/tabs/DiagnosticsSection.h"
#include "settings/views/SettingsForm.h"

namespace quillora {

namespace {

QPushButton* makeButton(std::string_view title, std::string_view symbol)
{
    auto* button = new QPushButton(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
    setPaletteSymbolIcon(*button, symbol, MenuColor::secondaryLabel, 12);
    return button;
}

QWidget* leading(QWidget* content)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    layout->addStretch();
    return row;
}

}  // namespace

DiagnosticsTabWidget::DiagnosticsTabWidget(Context context) : SettingsTabContent(std::move(context))
{
    SettingsFormSection& support = section(0);
    copyEmail_ = makeButton(DiagnosticsSection::copyEmailButton, DiagnosticsSection::copyEmailSymbol);
    copyReport_ = makeButton(DiagnosticsSection::copyReportButton, DiagnosticsSection::copyReportSymbol);
    saveReport_ = makeButton(DiagnosticsSection::saveReportButton, DiagnosticsSection::saveReportSymbol);
    openDraft_ = makeButton(DiagnosticsSection::openDraftButton, DiagnosticsSection::openDraftSymbol);
    support.addRow(leading(copyEmail_));
    support.addRow(leading(copyReport_));
    auto* pair = new QWidget;
    auto* pairLayout = new QHBoxLayout(pair);
    pairLayout->setContentsMargins(0, 0, 0, 0);
    pairLayout->setSpacing(8);
    pairLayout->addWidget(saveReport_);
    pairLayout->addWidget(openDraft_);
    pairLayout->addStretch();
    support.addRow(pair);
    support.addRow(makeSettingsCaption(QString::fromUtf8(DiagnosticsSection::nothingSentNote.data())));
    message_ = makeSettingsCaption({});
    message_->setTextFormat(Qt::PlainText);
    support.addRow(message_);

    QObject::connect(copyEmail_, &QPushButton::clicked, copyEmail_, [this] { view().copySupportEmail(); });
    QObject::connect(copyReport_, &QPushButton::clicked, copyReport_, [this] { view().copySafeDebugReport(); });
    QObject::connect(saveReport_, &QPushButton::clicked, saveReport_, [this] { view().saveDebugReport(); });
    QObject::connect(openDraft_, &QPushButton::clicked, openDraft_, [this] { view().openDebugReportDraft(); });
    observe(view().viewState().publisher());
    refresh();
}

void DiagnosticsTabWidget::refresh()
{
    const std::optional<std::string>& message = view().state().supportReportMessage;
    message_->setVisible(message.has_value());
    message_->setTextIfChanged(QString::fromStdString(message.value_or("")));
}

}  // namespace quillora
