// Key presses: buttons that answer to keys, and the keyboard focus of the menus.
#include <string>
#include <vector>

#include "engine/core/menu.h"
#include "tests/engine/core_fixture.h"

using namespace engine;

namespace {

class KeyboardTest : public coretest::CoreTest {
  protected:
    Scene* scene = nullptr;
    std::vector<std::string> pressed;

    void SetUp() override {
        CoreTest::SetUp();
        scene = runScene();
    }
    // A menu at `z` with one 4x4 button per name, at the given points, in that order.
    Menu* addMenu(int z, const std::vector<std::pair<std::string, Vec2>>& buttons) {
        auto menu = std::make_unique<Menu>();
        for (const auto& [name, at] : buttons) {
            menu->addButton(Button::create("a.png", "pressed.png",
                                           [this, name = name](Button*) { pressed.push_back(name); }))
                ->setPosition(at);
        }
        return scene->addChild(std::move(menu), z);
    }
    Button* button(Menu* menu, std::size_t i) { return static_cast<Button*>(menu->getChildren()[i]); }
    void press(int key) {
        director().keyPressed(key);
        tick();
    }
    // The quads beyond the buttons' own: the focus frame.
    std::size_t frameQuads(std::size_t buttons) { return drawList().size() - buttons; }
};

TEST_F(KeyboardTest, AKeyPressesTheTopmostButtonAnsweringToItWhileItTakesInput) {
    Menu* low = addMenu(1, {{"low shoot", {50, 50}}});
    Menu* high = addMenu(2, {{"high shoot", {200, 50}}, {"jump", {20, 50}}});
    button(low, 0)->setKeys({kKeySpace, kKeyEnter});
    button(high, 0)->setKeys({kKeySpace});
    button(high, 1)->setKeys({kKeyUp, kKeyW});

    director().keyPressed(kKeySpace);
    EXPECT_TRUE(pressed.empty()) << "delivered at the next tick";
    tick();
    EXPECT_EQ(pressed, std::vector<std::string>({"high shoot"}));
    press(kKeyEnter);
    press(kKeyW);
    press(kKey3);                       // no button answers
    director().keyReleased(kKeySpace);  // releases go to key listeners only
    tick();
    EXPECT_EQ(pressed, std::vector<std::string>({"high shoot", "low shoot", "jump"}));

    // Where a tap would be refused, so is the key.
    const struct {
        const char* what;
        bool buttonEnabled, menuEnabled, menuVisible;
    } refused[] = {{"disabled button", false, true, true},
                   {"disabled menu", true, false, true},
                   {"hidden menu", true, true, false}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        pressed.clear();
        button(high, 0)->setEnabled(c.buttonEnabled);
        button(high, 1)->setEnabled(c.buttonEnabled);
        high->setEnabled(c.menuEnabled);
        high->setVisible(c.menuVisible);
        press(kKeyUp);
        EXPECT_TRUE(pressed.empty());
        press(kKeySpace);  // the low menu's button answers instead
        EXPECT_EQ(pressed, std::vector<std::string>({"low shoot"}));
    }
}

TEST_F(KeyboardTest, ArrowsMoveAVisibleFocusAndEnterPressesIt) {
    // A column of three and, lower in the draw order, a back button under them.
    Menu* column = addMenu(10, {{"first", {100, 200}}, {"second", {100, 150}}, {"third", {100, 100}}});
    addMenu(2, {{"back", {100, 20}}});
    EXPECT_EQ(frameQuads(4), 0u);

    press(kKeyDown);  // shows the focus on the top menu's first button without moving it
    EXPECT_TRUE(button(column, 0)->isFocused());
    EXPECT_EQ(frameQuads(4), 8u);  // a gold band and a navy edge, four sides each
    // The frame lies outside the focused button's box, all around it.
    const Rect box = button(column, 0)->getWorldBoundingBox();
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    const DrawList list = drawList();
    for (const Quad& q : list) {
        if (q.texture == list.front().texture) continue;  // the buttons' own image
        for (const Vertex& v : q.v) {
            minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
            minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
        }
    }
    EXPECT_LT(minX, box.getMinX());
    EXPECT_GT(maxX, box.getMaxX());
    EXPECT_LT(minY, box.getMinY());
    EXPECT_GT(maxY, box.getMaxY());

    press(kKeyDown);
    press(kKeyDown);
    press(kKeyDown);  // to the back button
    press(kKeyDown);  // nothing further down: stays on the back button
    press(kKeyUp);
    EXPECT_TRUE(button(column, 2)->isFocused());
    EXPECT_FALSE(button(column, 0)->isFocused());
    EXPECT_TRUE(pressed.empty());
    press(kKeyEnter);
    EXPECT_EQ(pressed, std::vector<std::string>({"third"}));

    // A touch hides the focus; the next Enter presses the button it was on and shows it again.
    director().touchBegan({400, 300});
    director().touchEnded({400, 300});
    tick();
    EXPECT_EQ(frameQuads(4), 0u);
    press(kKeyEnter);
    EXPECT_EQ(pressed, std::vector<std::string>({"third", "third"}));
    EXPECT_EQ(frameQuads(4), 8u);
}

TEST_F(KeyboardTest, EnterPressesTheFirstButtonOfTheTopMenuBeforeAnyArrow) {
    addMenu(2, {{"back", {100, 20}}});
    addMenu(10, {{"play", {100, 200}}, {"practise", {100, 150}}});
    press(kKeyEnter);
    EXPECT_EQ(pressed, std::vector<std::string>({"play"}));
}

// Over a game's controls the focus visits only what lies above them, so arrows and Enter never
// reach a button beside the controls (a quit button) while playing.
TEST_F(KeyboardTest, TheFocusVisitsOnlyMenusAboveTheKeyedControls) {
    Menu* controls = addMenu(1000, {{"shoot", {400, 40}}});
    button(controls, 0)->setKeys({kKeySpace, kKeyEnter});
    Menu* jump = addMenu(1000, {{"jump", {40, 40}}});
    button(jump, 0)->setKeys({kKeyUp});
    addMenu(1000, {{"quit", {20, 300}}});  // beside the controls: drawn above them, at the same z

    press(kKeyLeft);
    press(kKeyUp);
    press(kKeyEnter);
    EXPECT_EQ(pressed, std::vector<std::string>({"jump", "shoot"}));
    EXPECT_EQ(frameQuads(3), 0u);

    // A menu over the controls (an end-of-run menu) takes the arrows and Enter; Space still shoots.
    Menu* end = addMenu(1020, {{"continue", {200, 200}}, {"quit menu", {200, 120}}});
    press(kKeySpace);
    press(kKeyUp);  // shows the focus on "continue"
    EXPECT_TRUE(button(end, 0)->isFocused());
    press(kKeyDown);
    press(kKeyEnter);
    EXPECT_EQ(pressed, std::vector<std::string>({"jump", "shoot", "shoot", "quit menu"}));

    // Once that menu is gone the focus has nowhere to be: the next tick drops it, Enter shoots.
    scene->removeChild(end);
    tick();
    EXPECT_EQ(frameQuads(3), 0u);
    press(kKeyEnter);
    EXPECT_EQ(pressed.back(), "shoot");
}

TEST_F(KeyboardTest, AShownFocusMovesToTheNextScreenAndSurvivesItsButtonBeingRemoved) {
    Menu* menu = addMenu(1, {{"a", {100, 200}}, {"b", {100, 100}}});
    press(kKeyDown);
    press(kKeyDown);
    ASSERT_TRUE(button(menu, 1)->isFocused());
    menu->removeChild(button(menu, 1));
    tick();
    EXPECT_TRUE(button(menu, 0)->isFocused());

    auto next = std::make_unique<Scene>();
    auto nextMenu = std::make_unique<Menu>();
    Button* first = nextMenu->addButton(Button::create("a.png", "a.png", [](Button*) {}));
    next->addChild(std::move(nextMenu));
    director().replaceScene(std::move(next));
    tick();
    EXPECT_TRUE(first->isFocused()) << "shown at once on the new screen";
}

}  // namespace
