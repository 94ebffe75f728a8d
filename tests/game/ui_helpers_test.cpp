// Localise (font files, wrapping, button texts) and SharedHelpers::AnimatedText1 (timings).
#include <gtest/gtest.h>

#include "harness.h"
#include "screens_helpers.h"
#include "ui/Localise.h"
#include "ui/SharedHelpers.h"

namespace {

// Checks the labels that Localise and SharedHelpers build, by reading back their font file, line
// count, scale, position and opacity. Tests that build labels construct a GameHarness first and
// keep it alive while those labels are in use; the pure string checks on file names run without
// one. Localise tests inspect a label as soon as it is returned or attached to a parent. The
// animation test instead runs a scene and steps time forward, so its checks depend on the order of
// the waits.
const char* kLongText = "THIS TEXT IS FAR TOO LONG TO FIT ON A SINGLE LINE OF THE SCREEN AT ALL";

TEST(UiLocalise, FontFileFollowsTheSize) {
    EXPECT_EQ(Localise::FontFile(50), "Absc50.fnt");
    EXPECT_EQ(Localise::FontFile(75), "Absc75.fnt");
    EXPECT_EQ(Localise::FontFile(100), "Absc100.fnt");
    GameHarness h;
    EXPECT_EQ(Localise::localisedLabel("A", 50, 0.5f)->getFontFile(), "Absc50.fnt");
    EXPECT_EQ(Localise::localisedLabel("A", 75, "Green", 0.5f)->getFontFile(), "Absc75.fnt");
}

TEST(UiLocalise, PlainLabelsStayOnOneLineAndWrappingLabelsBreakAtWindowWidth) {
    GameHarness h;
    auto plain = Localise::localisedLabel(kLongText, 50, 0.5f);
    EXPECT_EQ(plain->getLineCount(), 1);
    EXPECT_EQ(plain->getAlignment(), engine::TextAlign::Left);
    // The unwrapped text must be wider than 430, or the wrapping checks below would pass without
    // any wrapping being needed.
    EXPECT_GT(plain->getContentSize().width, 430.0f);
    EXPECT_EQ(plain->getAnchorPoint(), engine::Vec2(0.5f, 0.5f));
    EXPECT_FLOAT_EQ(plain->getScaleX(), 0.5f);
    EXPECT_FLOAT_EQ(plain->getScaleY(), 0.5f);

    // The requested width has no effect: 0, 150 and 1000 all give a maximum line width of 430.
    for (float width : {0.0f, 150.0f, 1000.0f}) {
        auto wrapped = Localise::localisedLabelToWidth(kLongText, 50, width, 0.5f);
        EXPECT_GT(wrapped->getLineCount(), 1) << width;
        EXPECT_EQ(wrapped->getAlignment(), engine::TextAlign::Center);
        EXPECT_FLOAT_EQ(wrapped->getMaxLineWidth(), 430.0f);
        EXPECT_LE(wrapped->getContentSize().width, 430.0f);
        EXPECT_FLOAT_EQ(wrapped->getScale(), 0.5f);
    }
    // 300 is another width that gets ignored, so both calls must produce the same layout.
    auto screen = Localise::localisedLabelToScreenWidth(kLongText, 50, 0.5f);
    auto toWidth = Localise::localisedLabelToWidth(kLongText, 50, 300.0f, 0.5f);
    EXPECT_EQ(screen->getLineCount(), toWidth->getLineCount());
    EXPECT_EQ(screen->getContentSize(), toWidth->getContentSize());
}

// The overload taking a colour name must match the one without it, including the resulting colour,
// so passing "Green" does not tint the text.
TEST(UiLocalise, ColourNameChangesNothing) {
    GameHarness h;
    auto three = Localise::localisedLabel("FLETCHWAY", 75, 0.5f);
    auto four = Localise::localisedLabel("FLETCHWAY", 75, "Green", 0.5f);
    EXPECT_EQ(three->getString(), four->getString());
    EXPECT_EQ(three->getFontFile(), four->getFontFile());
    EXPECT_EQ(three->getContentSize(), four->getContentSize());
    EXPECT_EQ(three->getColor(), four->getColor());
    EXPECT_EQ(three->getScale(), four->getScale());
    EXPECT_EQ(three->getAlignment(), four->getAlignment());
}

TEST(UiLocalise, AddTextToButtonPutsTheLabelAtTheButtonCentreInTheParent) {
    GameHarness h;
    struct Case {
        engine::Vec2 menu, button, expected;
    };
    // The expected position is the menu position plus the button position. In the second case 240
    // - 90 = 150 and 160 + 25 = 185; the first has a zero button offset, so it alone could not
    // show that the offset is added.
    for (const Case& c : {Case{{240, 75}, {0, 0}, {240, 75}}, Case{{240, 160}, {-90, 25}, {150, 185}}}) {
        engine::Node parent;
        auto menu = std::make_unique<engine::Menu>();
        menu->setPosition(c.menu);
        engine::Button* button =
            menu->addButton(engine::Button::create("butmainpng.png", "mainbutpressed.png", {}));
        button->setPosition(c.button);
        // Ownership of the menu passes to the parent here, so later steps use the raw pointers m
        // and button, which stay valid while parent lives.
        engine::Menu* m = parent.addChild(std::move(menu), 2);
        Localise::AddTextToButton("GO", button, m, 1001, 50, 0.5f, &parent, 1);

        // The label is found by tag 1, the last argument of AddTextToButton; 1001 is its z-order.
        auto found = ScreenChildrenWithTag(&parent, 1);
        ASSERT_EQ(found.size(), 1u);
        auto* label = dynamic_cast<engine::BitmapLabel*>(found[0]);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getString(), "GO");
        EXPECT_EQ(label->getFontFile(), "Absc50.fnt");
        EXPECT_EQ(label->getLocalZOrder(), 1001);
        EXPECT_FLOAT_EQ(label->getScale(), 0.5f);
        EXPECT_EQ(label->getPosition(), c.expected);

        // The text belongs to the parent: moving or hiding the button leaves it.
        button->setPosition(0, -100);
        button->setVisible(false);
        EXPECT_EQ(label->getPosition(), c.expected);
        EXPECT_TRUE(label->isVisible());
    }
}

TEST(UiLocalise, ImageAppendsPng) {
    EXPECT_EQ(Localise::Image("bow"), "bow.png");
    // An empty name gets no special treatment and still yields the bare extension.
    EXPECT_EQ(Localise::Image(""), ".png");
}

TEST(UiAnimatedText, GrowsThenFadesAndStays) {
    GameHarness h;
    h.run(std::make_unique<engine::Scene>());
    // The layer sits under the running scene because this test needs time to advance; the next
    // test uses a detached layer and reads only the starting state.
    engine::Layer* parent = h.scene()->addChild(std::make_unique<engine::Layer>());
    SharedHelpers::AnimatedText1("+10", {100, 120}, parent, 0.5f);
    ASSERT_EQ(parent->getChildrenCount(), 1u);
    auto* label = dynamic_cast<engine::BitmapLabel*>(parent->getChildren()[0]);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), "+10");
    EXPECT_EQ(label->getFontFile(), "AB64.fnt");
    EXPECT_EQ(label->getLocalZOrder(), 1000);
    EXPECT_FALSE(label->hasTag());
    EXPECT_EQ(label->getPosition(), engine::Vec2(100, 120));
    EXPECT_EQ(label->getAnchorPoint(), engine::Vec2(0.5f, 0.5f));
    // The starting scale is a tenth of the last argument: 0.5 gives 0.05. The label still grows to
    // 1.0, not to 0.5.
    EXPECT_FLOAT_EQ(label->getScaleX(), 0.05f);
    EXPECT_FLOAT_EQ(label->getScaleY(), 0.05f);

    // The waits add up. Growth is under way at 0.25 s and complete at 0.5 s, the fade is partial
    // at 1.0 s and finished at 1.5 s.
    h.wait(0.25);
    EXPECT_GT(label->getScale(), 0.05f);
    EXPECT_LT(label->getScale(), 1.0f);
    h.wait(0.25);
    EXPECT_FLOAT_EQ(label->getScale(), 1.0f);
    EXPECT_EQ(label->getOpacity(), 255);
    h.wait(0.5);
    EXPECT_GT(label->getOpacity(), 0);
    EXPECT_LT(label->getOpacity(), 255);
    h.wait(0.5);
    EXPECT_EQ(label->getOpacity(), 0);
    // At 2.5 s the faded label is still a child: it is not removed when the animation ends, so it
    // stays until something else removes it or the parent is destroyed.
    h.wait(1.0);
    ASSERT_EQ(parent->getChildrenCount(), 1u);
    EXPECT_EQ(parent->getChildren()[0], label);
}

TEST(UiAnimatedText, EveryCallAddsItsOwnLabelEvenWhenEmpty) {
    GameHarness h;
    // Declared after the harness, so the layer and its labels are destroyed first, while the
    // harness still exists.
    engine::Layer parent;
    SharedHelpers::AnimatedText1("", {10, 10}, &parent, 0.5f);
    SharedHelpers::AnimatedText1("+5", {50, 50}, &parent, 0.25f);
    SharedHelpers::AnimatedText1("+5", {50, 50}, &parent, 0.25f);
    ASSERT_EQ(parent.getChildrenCount(), 3u);
    EXPECT_EQ(GameHarness::textOf(parent.getChildren()[0]), "");
    // Identical arguments give two separate labels; an earlier one is neither reused nor replaced.
    EXPECT_NE(parent.getChildren()[1], parent.getChildren()[2]);
    EXPECT_FLOAT_EQ(parent.getChildren()[2]->getScale(), 0.025f);
}

}  // namespace
