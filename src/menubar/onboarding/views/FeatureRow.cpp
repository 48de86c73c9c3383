#include "menubar/onboarding/views/FeatureRow.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "menubar/onboarding/views/OnboardingPainters.h"

namespace quillora {

FeatureRow::FeatureRow(const FeatureRowContent& content, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    symbol_ = new OnboardingSymbol(content.systemImage, 16, MenuColor::accent);
    row->addWidget(new SymbolTile(symbol_, 36, 8, MenuColor::accent, 0.12), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout();
    column->setSpacing(3);
    title_ = new OnboardingText(onboardingText(content.title), 14, QFont::DemiBold, MenuColor::label, false);
    subtitle_ =
        new OnboardingText(onboardingText(content.subtitle), 12, QFont::Normal, MenuColor::secondaryLabel, true);
    column->addWidget(title_);
    column->addWidget(subtitle_);
    row->addLayout(column, 1);
}

}  // namespace quillora
