// Captions in the window's fixed places, with the program's own font: every caption stays
// inside its place and its group, neighbours never run into each other, and a caption too
// long for its place keeps its whole text for the tooltip and for screen readers.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <optional>

#include "QtTestApp.h"
#include "WindowUnderTest.h"
#include "platform/Controls.h"
#include "qt/ControlBinder.h"
#include "qt/ControlView.h"
#include "qt/ProgramFont.h"

namespace {

const QChar Ellipsis(0x2026);

// The program's font for the whole window, as the program sets it before its window.
struct ProgramFontSet {
    ProgramFontSet() : saved(QApplication::font()) { QApplication::setFont(qt::ProgramFont()); }
    ~ProgramFontSet() { QApplication::setFont(saved); }
    ProgramFontSet(const ProgramFontSet&) = delete;
    ProgramFontSet& operator=(const ProgramFontSet&) = delete;
    QFont saved;
};

// The columns of a widget that hold drawn pixels (text, circles, lines), in its parent's
// coordinates: what the user sees of it.
struct Ink {
    int Left, Right;
};
std::optional<Ink> InkOf(QWidget& widget) {
    const QImage image = widget.grab().toImage();
    const int background = qGray(widget.palette().color(QPalette::Window).rgb());
    std::optional<Ink> ink;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (std::abs(qGray(image.pixel(x, y)) - background) > 64) {
                if (!ink) ink = Ink{x, x};
                ink->Right = x;
                break;
            }
    if (ink) {
        ink->Left += widget.x();
        ink->Right += widget.x();
    }
    return ink;
}

// The caption without the blanks that end it, which no widget needs to show.
QString ShownCaption(const std::string& caption) {
    return QString::fromStdString(caption).trimmed();
}

class CaptionFitTest : public ::testing::Test {
protected:
    CaptionFitTest() {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QWidget* WidgetOf(const platform::Control& c) { return window.View().WidgetOf(c); }

    QApplication& qapp = qttest::App();
    ProgramFontSet font;
    qttest::WindowUnderTest under;
    ui::TMainForm& form = under.form;
    qt::MainWindow& window = under.window;
};

TEST_F(CaptionFitTest, ServoPercentagesAtThreeDigitsStayApartAndInsideTheirPlaces) {
    // Label k shows the slider's position negated, with "%" (the track's deflection).
    const int positions[] = {-120, 125, -99, 100, -125, 44, -100, 99};
    for (int k = 1; k <= 19; ++k)
        form.A1SrvTrkBr[k]->SetPosition(positions[(k - 1) % std::size(positions)]);
    QApplication::processEvents();
    std::optional<Ink> previous;
    for (int k = 1; k <= 19; ++k) {
        const platform::Label& model = *form.A1SrvPrm[k];
        const QString expected =
            QString::number(-positions[(k - 1) % std::size(positions)]) + QChar('%');
        ASSERT_EQ(QString::fromStdString(model.Caption()), expected) << k;
        auto* label = qobject_cast<QLabel*>(WidgetOf(model));
        ASSERT_NE(label, nullptr);
        // A number is never shortened: it is drawn narrower.
        EXPECT_EQ(label->text(), expected) << k;
        const std::optional<Ink> ink = InkOf(*label);
        ASSERT_TRUE(ink) << k;
        const platform::Rect& place = model.Place();
        EXPECT_GE(ink->Left, place.Left) << k;
        EXPECT_LT(ink->Right, place.Left + place.Width) << k;
        // At least one blank column between two numbers.
        if (previous) {
            EXPECT_GT(ink->Left, previous->Right + 1) << k;
        }
        previous = ink;
    }
}

TEST_F(CaptionFitTest, ALongSizeStaysInItsPlaceClearOfTheTestButton) {
    platform::Label& size = *form.Slot[1].Size;
    size.SetCaption("Vel. : 16777216B");
    QLabel* label = qobject_cast<QLabel*>(WidgetOf(size));
    ASSERT_NE(label, nullptr);
    const std::optional<Ink> ink = InkOf(*label);
    ASSERT_TRUE(ink);
    EXPECT_LT(ink->Right, size.Place().Left + size.Place().Width);
    EXPECT_LT(ink->Right, WidgetOf(*form.Slot[1].Test)->x());
    EXPECT_EQ(label->accessibleName(), QStringLiteral("Vel. : 16777216B"));
    if (label->text() != QStringLiteral("Vel. : 16777216B")) {
        EXPECT_EQ(label->toolTip(), QStringLiteral("Vel. : 16777216B"));
    }
}

// Check boxes and radio buttons of the window, the mode groups' items among them: each
// stays in its place and inside its group, and shows its caption whole where it is drawn,
// or shortened with its whole text in the tooltip and the accessible name.
TEST_F(CaptionFitTest, EveryButtonCaptionFitsItsPlaceInsideItsGroup) {
    int buttons = 0;
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        const bool check = qobject_cast<QCheckBox*>(button) != nullptr;
        if (!check && !qobject_cast<QRadioButton*>(button)) continue;
        ++buttons;
        QWidget* group = button->parentWidget();
        const QString where = group->objectName() + QChar('/') + button->accessibleName();
        // Inside the group: left and right of its frame.
        EXPECT_GE(button->x(), group->contentsRect().left()) << where.toStdString();
        EXPECT_LE(button->geometry().right(), group->contentsRect().right()) << where.toStdString();
        std::string caption = button->accessibleName().toStdString();
        if (const qt::ControlBinder* binder = qt::ControlBinder::OfWidget(button)) {
            const platform::Rect& place = binder->Model().Place();
            EXPECT_EQ(button->geometry(), QRect(place.Left, place.Top, place.Width, place.Height))
                << where.toStdString();
            caption = static_cast<const platform::CaptionControl&>(binder->Model()).Caption();
        }
        QStyleOptionButton option;
        option.initFrom(button);
        const QRect text = button->style()->subElementRect(
            check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, button);
        const QString shown = button->text().trimmed();
        EXPECT_LE(QFontMetrics(button->font()).horizontalAdvance(shown), text.width())
            << where.toStdString();
        if (shown.endsWith(Ellipsis)) {
            EXPECT_EQ(button->toolTip(), ShownCaption(caption)) << where.toStdString();
            EXPECT_EQ(button->accessibleName(), QString::fromStdString(caption));
        } else {
            EXPECT_EQ(shown, ShownCaption(caption)) << where.toStdString();
        }
    }
    EXPECT_EQ(buttons, 6 + 2 + 1 + 4 * 3);
    // The one that used to run past its group's edge shows whole.
    EXPECT_EQ(qobject_cast<QCheckBox*>(WidgetOf(*form.A1Hilf))->text(),
              QStringLiteral("Vodící linka   "));
}

// The mode groups' circles lie inside the frame the style draws under the title, and apart.
TEST_F(CaptionFitTest, ModeCirclesStayInsideTheirFrame) {
    for (int slot = 1; slot <= 4; ++slot) {
        auto* group = qobject_cast<QGroupBox*>(WidgetOf(*form.Slot[slot].RdGrp));
        ASSERT_NE(group, nullptr);
        // The frame's lines, from the same group drawn empty: the first and last rows drawn
        // near its right edge, where the title does not reach.
        QGroupBox empty(group->title());
        empty.setFont(group->font());
        empty.resize(group->size());
        const QImage frame = empty.grab().toImage();
        const int background = qGray(empty.palette().color(QPalette::Window).rgb());
        int top = -1, bottom = -1;
        for (int y = 0; y < frame.height(); ++y)
            if (std::abs(qGray(frame.pixel(frame.width() - 12, y)) - background) > 8) {
                if (top < 0) top = y;
                bottom = y;
            }
        ASSERT_GT(top, QFontMetrics(group->font()).height() / 2) << slot;
        ASSERT_GT(bottom, top + 20) << slot;
        QRect above;
        for (auto* item : group->findChildren<QRadioButton*>()) {
            QStyleOptionButton option;
            option.initFrom(item);
            const QRect circle =
                item->style()
                    ->subElementRect(QStyle::SE_RadioButtonIndicator, &option, item)
                    .translated(item->pos())
                    .intersected(item->geometry());
            const int wanted =
                item->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, &option, item);
            // Whole (not cut by its row), between the lines, below the one above.
            EXPECT_EQ(circle.height(), wanted) << slot;
            EXPECT_GT(circle.top(), top) << slot;
            EXPECT_LT(circle.bottom(), bottom) << slot;
            if (!above.isNull()) {
                EXPECT_GT(circle.top(), above.bottom()) << slot;
            }
            // The text has the row's height at least, so nothing of it is cut.
            EXPECT_GE(item->height(), QFontMetrics(item->font()).height() - 1) << slot;
            above = circle;
        }
    }
}

// A label that fits shows its text; one too long for its place is shortened, keeps its
// whole text as its tooltip and accessible name, and gets back its own hint when its text
// fits again. A label placed without a size grows to its text.
TEST(CaptionFit, AShortenedLabelKeepsItsWholeTextForTooltipAndScreenReaders) {
    QApplication& qapp = qttest::App();
    (void)qapp;
    ProgramFontSet font;
    platform::Control root{"Form", nullptr, {0, 0, 300, 100}};
    platform::Label fixed{"A1Size", &root, {10, 10, 74, 13}, "Vel.: "};
    fixed.SetHint("Velikost vzorku");
    platform::Label free{"A1Time", &root, {10, 40, 0, 0}, "Čas: "};
    qt::QtApplication app;
    qt::ControlView view(root, app, QSize(300, 100));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto* fixedLabel = qobject_cast<QLabel*>(view.WidgetOf(fixed));
    auto* freeLabel = qobject_cast<QLabel*>(view.WidgetOf(free));
    ASSERT_TRUE(fixedLabel && freeLabel);

    const QString longText = QString::fromUtf8("Vel. : nahrávka motoru s velmi dlouhým jménem.wav");
    const struct {
        QString caption;
        bool shortened;
    } cases[] = {
        {QStringLiteral("Vel. : 5000B"), false},
        {longText, true},
        {QStringLiteral("Vel. : 0B"), false},
    };
    for (const auto& c : cases) {
        fixed.SetCaption(c.caption.toStdString());
        free.SetCaption(c.caption.toStdString());
        const std::string what = c.caption.toStdString();
        EXPECT_EQ(fixedLabel->accessibleName(), c.caption) << what;
        EXPECT_EQ(fixedLabel->width(), 74) << what;
        EXPECT_LE(QFontMetrics(fixedLabel->font()).horizontalAdvance(fixedLabel->text()), 74)
            << what;
        if (c.shortened) {
            EXPECT_TRUE(fixedLabel->text().endsWith(Ellipsis)) << what;
            EXPECT_TRUE(c.caption.startsWith(fixedLabel->text().chopped(1))) << what;
            EXPECT_EQ(fixedLabel->toolTip(), c.caption + QStringLiteral("\nVelikost vzorku"));
        } else {
            EXPECT_EQ(fixedLabel->text(), c.caption) << what;
            EXPECT_EQ(fixedLabel->toolTip(), QStringLiteral("Velikost vzorku")) << what;
        }
        // Without a size: the whole text, however long.
        EXPECT_EQ(freeLabel->text(), c.caption) << what;
        EXPECT_GE(freeLabel->width(), QFontMetrics(freeLabel->font()).horizontalAdvance(c.caption))
            << what;
    }
}

}  // namespace
