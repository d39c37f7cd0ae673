#include "SceneTestSupport.h"
#include "ScriptProbe.h"
#include "TestSupport.h"

#include "../physics/ManualClock.h"
#include "core/Hook.h"
#include "core/String.h"
#include "geometry/Attractor.h"
#include "graphics/Material.h"
#include "physics/CharacterController.h"
#include "physics/Collision.h"
#include "physics/Shape.h"
#include "physics/Simulation.h"
#include "scene/Pivot.h"
#include "scripting/Component.h"
#include "scripting/ComponentBase.h"
#include "scripting/Interpreter.h"

#include <regex>

namespace engine::test {

namespace {

using Lines = std::vector<std::string>;

// Entities with script components in a world: the scripts are written into a folder of the
// test and note what they are called with.
class EntityScriptTest : public SceneTest, public ScriptProbe {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        ResetScripts();
        Define();
    }

    // Writes the script and returns its path.
    std::string Script(const std::string& name, const std::string& text) {
        Write(dir.File(name), text);
        return dir.File(name);
    }

    // A script whose functions note the tag, the function's name and what follows self.
    std::string Noter(const std::string& name, const std::string& tag,
                      const std::vector<std::string>& functions) {
        std::string text;
        for (const std::string& function : functions) {
            text += "function Script:" + function + "(...) note('" + tag + " " + function +
                    "', ...) end\n";
        }
        return Script(name, text);
    }

    TempDir dir;
};

TEST_F(EntityScriptTest, AttachingKeepsOneScriptOfEachName) {
    auto* entity = new TestEntity("e");
    std::string first = Script("Scripts/Door.lua", "function Script:Which() note('first') end\n");
    std::string second = Script("Other/door.LUA", "function Script:Which() note('second') end\n");
    Component* door = entity->AttachComponent(first);
    ASSERT_NE(door, nullptr);
    {
        PrintCapture capture;
        EXPECT_EQ(entity->AttachComponent(second), nullptr);
        // Loaded, then let go of.
        EXPECT_EQ(capture.Lines().back(), "Deleting script \"" + String::Lower(second) + "\"");
    }
    EXPECT_EQ(entity->components.size(), 1u);
    EXPECT_EQ(entity->GetComponent("DOOR"), door);
    EXPECT_EQ(entity->GetComponent("door.lua"), nullptr);
    EXPECT_EQ(door->GetRefCount(), 1);
    EXPECT_TRUE(entity->CallFunction("Which", nullptr));
    EXPECT_EQ(Notes(), Lines{"first"});
    // Scripts reach the instance through the entity and the entity through the instance.
    EXPECT_EQ(
        Eval("return rawequal(a.door, componenttable[b]) and rawequal(componenttable[b].entity, a)",
             entity, door),
        "true");
    EXPECT_EQ(entity->AttachComponent(dir.File("Missing.lua")), nullptr);
    EXPECT_EQ(entity->components.size(), 1u);
}

TEST_F(EntityScriptTest, TwoEntitiesShareTheScriptButNotItsValues) {
    std::string path =
        Script("Counter.lua",
               "Script.count = 0 --int\nfunction Script:Add() self.count = self.count + 1 end\n");
    auto* one = new TestEntity("one");
    auto* two = new TestEntity("two");
    Component* a = one->AttachComponent(path);
    Component* b = two->AttachComponent(path);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->GetBase(), b->GetBase());
    EXPECT_EQ(a->GetBase()->GetRefCount(), 2);
    one->CallFunction("Add", nullptr);
    one->CallFunction("Add", nullptr);
    EXPECT_EQ(Value(a, "count"), "2");
    EXPECT_EQ(Value(b, "count"), "0");
    EXPECT_EQ(Eval("return rawequal(a.counter.Add, b.counter.Add)", one, two), "true");
    // The class goes with the last entity that holds it.
    one->Release();
    EXPECT_EQ(Eval("return type(counter)"), "table");
    PrintCapture capture;
    two->Release();
    EXPECT_TRUE(capture.Contains("Deleting script \"" + String::Lower(path) + "\""));
    EXPECT_EQ(Eval("return type(counter)"), "nil");
}

TEST_F(EntityScriptTest, CallsReachEveryComponentInNameOrder) {
    auto* entity = new TestEntity("e");
    auto* bare = new TestEntity("bare");
    entity->AttachComponent(Noter("c.lua", "c", {"UpdateWorld", "Collision"}));
    entity->AttachComponent(Noter("a.lua", "a", {"UpdateWorld", "Draw", "Collision"}));
    entity->AttachComponent(
        Noter("b.lua", "b", {"UpdateWorld", "OnKeyDown", "OnMouseMove", "Collision"}));
    auto* other = new TestEntity("other");
    struct Case {
        const char* what;
        std::function<bool()> call;
        bool answer;
        Lines notes;
    };
    const Case cases[] = {
        {"every component",
         [&] { return entity->CallFunction("UpdateWorld", nullptr); },
         true,
         {"a UpdateWorld", "b UpdateWorld", "c UpdateWorld"}},
        {"only one has it",
         [&] { return entity->CallFunction("OnKeyDown", 65, 0); },
         true,
         {"b OnKeyDown 65 0"}},
        {"mouse",
         [&] { return entity->CallFunction("OnMouseMove", 10, -4); },
         true,
         {"b OnMouseMove 10 -4"}},
        {"object", [&] { return entity->CallFunction("Draw", other); }, true, {"a Draw userdata"}},
        {"collision",
         [&] {
             return entity->CallFunction("Collision", other, Vec3(1, 2, 3), Vec3(0, 1, 0), 4.f);
         },
         true,
         {"a Collision userdata userdata userdata 4", "b Collision userdata userdata userdata 4",
          "c Collision userdata userdata userdata 4"}},
        {"nobody has it", [&] { return entity->CallFunction("Start", nullptr); }, false, {}},
        {"hook id", [&] { return entity->CallFunction(Hook::UpdatePhysics, nullptr); }, false, {}},
        {"no components", [&] { return bare->CallFunction("UpdateWorld", nullptr); }, false, {}},
    };
    Interpreter::ExecuteString(R"(
local plain = note
function note(...)
    local words = {}
    for i = 1, select("#", ...) do
        local v = select(i, ...)
        words[i] = type(v) == "userdata" and "userdata" or tostring(v)
    end
    plain(unpack(words))
end)");
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.answer) << c.what;
        EXPECT_EQ(Notes(), c.notes) << c.what;
    }
}

TEST_F(EntityScriptTest, ScriptsThatDrawMakeTheEntityRenderableOnce) {
    auto* entity = new TestEntity("e");
    auto* parent = new TestEntity("parent");
    entity->SetParent(parent);
    entity->AttachComponent(Noter("quiet.lua", "q", {"UpdateWorld"}));
    EXPECT_FALSE(entity->renderable);
    EXPECT_EQ(parent->renderablecount, 0);
    entity->AttachComponent(Noter("each.lua", "e", {"DrawEach"}));
    EXPECT_TRUE(entity->renderable);
    EXPECT_EQ(entity->renderablecount, 1);
    EXPECT_EQ(parent->renderablecount, 1);
    entity->AttachComponent(Noter("draw.lua", "d", {"Draw"}));
    EXPECT_EQ(entity->renderablecount, 1);
    // A drawable entity is counted already.
    auto* model = new TestEntity("model");
    model->renderable = true;
    model->AttachComponent(Noter("draw.lua", "d", {"Draw"}));
    EXPECT_EQ(model->renderablecount, 0);
}

TEST_F(EntityScriptTest, AttachingBringsTheEntityBackOnTheUpdateLists) {
    ManualClock clock;
    auto* entity = new TestEntity("e");
    clock.Step(17);
    world->Update();
    world->Render();
    EXPECT_FALSE(entity->updateworld.member);
    EXPECT_FALSE(entity->updatephysics.member);
    EXPECT_FALSE(entity->postrender.member);
    entity->AttachComponent(
        Noter("mover.lua", "m", {"UpdateWorld", "UpdatePhysics", "PostRender"}));
    EXPECT_TRUE(entity->updateworld.member);
    EXPECT_TRUE(entity->updatephysics.member);
    EXPECT_FALSE(entity->postrender.member);
    EXPECT_EQ(world->updateworldlist.front(), entity);
    EXPECT_EQ(world->updatephysicslist.front(), entity);
}

// The entity's script value declares typed fields; a script named like one cannot be linked
// there, and the field stays. The script still attaches whole and is reached by its name.
TEST_F(EntityScriptTest, AScriptNamedLikeADeclaredFieldAttachesWhole) {
    ManualClock clock;
    Pivot* holder = Pivot::Create();
    struct Case {
        const char* file;
        const char* field;
        std::function<Entity*()> make;
    };
    const Case cases[] = {
        {"Position.lua", "position", [] { return Pivot::Create(); }},
        {"World.lua", "world", [] { return Pivot::Create(); }},
        {"Parent.lua", "parent", [&] { return Pivot::Create(holder); }},
        {"Range.lua", "range", [] { return Attractor::Create(4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Entity* entity = c.make();
        clock.Step(17);
        world->Update();
        ASSERT_FALSE(entity->updateworld.member);
        const std::string field = "a." + std::string(c.field);
        const std::string read =
            "local v = " + field + " return type(v) == 'number' and v or tolua.type(v)";
        const std::string before = Eval(read, entity);
        const int size = Interpreter::GetStackSize();
        Component* component = entity->AttachComponent(Noter(c.file, c.field, {"UpdateWorld"}));
        ASSERT_NE(component, nullptr);
        EXPECT_EQ(Interpreter::GetStackSize(), size);
        EXPECT_EQ(entity->GetComponent(c.field), component);
        EXPECT_EQ(Eval(read, entity), before);
        EXPECT_EQ(Eval("return rawequal(" + field + ", componenttable[b])", entity, component),
                  "false");
        EXPECT_TRUE(entity->updateworld.member);
        clock.Step(17);
        world->Update();
        EXPECT_EQ(Notes(), Lines{std::string(c.field) + " UpdateWorld"});
        entity->Release();
    }
}

TEST_F(EntityScriptTest, TheWorldUpdateDrivesTheScriptsOnASteppedClock) {
    ManualClock clock;
    auto* entity = new TestEntity("e");
    entity->AttachComponent(Noter("mover.lua", "m", {"UpdateWorld", "UpdatePhysics"}));
    // One physics step per frame of a step, three for a frame of three steps; then the world
    // pass.
    const std::pair<int, Lines> frames[] = {
        {17, {"m UpdatePhysics", "m UpdateWorld"}},
        {17, {"m UpdatePhysics", "m UpdateWorld"}},
        {51, {"m UpdatePhysics", "m UpdatePhysics", "m UpdatePhysics", "m UpdateWorld"}},
    };
    for (const auto& [ms, notes] : frames) {
        clock.Step(ms);
        world->Update();
        EXPECT_EQ(Notes(), notes) << ms;
    }
    // An error in one call is reported; the next frame calls again.
    Component* mover = entity->GetComponent("mover");
    Eval("componenttable[a].UpdateWorld = function() error('stuck') end", mover);
    PrintCapture capture;
    clock.Step(17);
    world->Update();
    EXPECT_EQ(Notes(), Lines{"m UpdatePhysics"});
    ASSERT_FALSE(capture.Lines().empty());
    EXPECT_NE(capture.Lines().back().find("stuck"), std::string::npos);
    EXPECT_TRUE(entity->updateworld.member);
}

TEST_F(EntityScriptTest, DebugText) {
    auto* entity = new TestEntity("e");
    std::string address = "0x[0-9a-f]{8,16}";
    std::string v3 = "_\\{[^{}]*\\}";
    std::regex lonely("\\{0xhexaddress=" + address + ",position=" + v3 + ",rotation=" + v3 +
                      ",scale=" + v3 + ",mat=.*,localaabb=.*,aabb=.*,recursiveaabb=.*,color=\\{0=" +
                      v3 + ",1=" + v3 + ",2=" + v3 + "\\},parent=0x00000000,kids=\\{\\}\\}");
    std::string text = entity->Debug();
    EXPECT_TRUE(std::regex_match(text, lonely)) << text;
    std::string head = "{0xhexaddress=" + Object::GetAddress(entity) + ",position=";
    EXPECT_EQ(text.substr(0, head.size()), head);
    std::string tail = ",parent=0x00000000,kids={}}";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    auto* a = new TestEntity("a");
    auto* b = new TestEntity("b");
    a->SetParent(entity);
    b->SetParent(entity);
    text = entity->Debug();
    std::string kids =
        ",kids={[0]=" + Object::GetAddress(b) + ",[1]=" + Object::GetAddress(a) + "}}";
    EXPECT_EQ(text.substr(text.size() - kids.size()), kids);
    std::string child = a->Debug();
    std::string parent = ",parent=" + Object::GetAddress(entity) + ",kids={}}";
    EXPECT_EQ(child.substr(child.size() - parent.size()), parent);
}

TEST_F(EntityScriptTest, ACopyGetsFreshScriptsAndTheSettings) {
    Pivot* source = Pivot::Create();
    std::string counter =
        Script("Counter.lua",
               "Script.count = 0 --int\nfunction Script:Add() self.count = self.count + 1 end\n");
    Component* original = source->AttachComponent(counter);
    source->AttachComponent(Noter("Alarm.lua", "alarm", {"Start"}));
    original->SetInt("count", 5);
    source->SetKeyValue("name", "door");
    source->SetKeyValue("team", "red");
    source->prefab = true;
    source->SetPosition(1, 2, 3);
    Pivot* child = Pivot::Create(source);
    child->AttachComponent(Noter("Hinge.lua", "hinge", {"Start"}));

    for (int mode : {1, 0}) {
        Entity* copy = mode == 1 ? source->Copy(true) : source->Instance(true);
        EXPECT_TRUE(copy->prefab);
        EXPECT_EQ(copy->keys, source->keys);
        EXPECT_EQ(copy->GetPosition(true), Vec3(1, 2, 3));
        ASSERT_EQ(copy->components.size(), 2u);
        Component* fresh = copy->GetComponent("counter");
        ASSERT_NE(fresh, nullptr);
        EXPECT_NE(fresh, original);
        EXPECT_EQ(fresh->GetBase(), original->GetBase());
        // Values the script holds are not copied: the copy starts from the class's defaults.
        EXPECT_EQ(Value(fresh, "count"), "0");
        EXPECT_EQ(Eval("return rawequal(componenttable[b].entity, a) and rawequal(a.counter, "
                       "componenttable[b])",
                       copy, fresh),
                  "true");
        ASSERT_EQ(copy->CountChildren(), 1);
        EXPECT_NE(copy->GetChild(0)->GetComponent("hinge"), child->GetComponent("hinge"));
        EXPECT_TRUE(copy->CallFunction("Start", nullptr));
        EXPECT_TRUE(copy->GetChild(0)->CallFunction("Start", nullptr));
        EXPECT_EQ(Notes(), (Lines{"alarm Start", "hinge Start"}));
    }
    EXPECT_EQ(original->GetBase()->GetRefCount(), 3);
}

TEST_F(EntityScriptTest, ACopiedBodyStartsWhereTheCopyStands) {
    TestPhysicsDriver driver;
    PhysicsDriver* previous = PhysicsDriver::GetCurrent();
    PhysicsDriver::SetCurrent(&driver);
    Pivot* source = Pivot::Create();
    source->SetPosition(4, 5, 6);
    source->SetScale(2);
    source->SetMass(1);
    Entity* copy = source->Copy(false);
    PhysicsDriver::SetCurrent(previous);
    auto* body = static_cast<FakeBody*>(copy->body);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->lastmatrix.GetTranslation(), Vec3(4, 5, 6));
    EXPECT_EQ(body->lastmatrix.GetScale(), Vec3(2, 2, 2));
    copy->Release();
    source->Release();
}

// Notes a collision hook's call as the scripts of EntityCollisionTest note theirs.
void NoteCollisionHook(Entity* entity, Entity* other, Vec3*, Vec3* normal, float) {
    ScriptProbe::Eval("note('hook', which(a), which(b), facing(" + std::to_string(normal->x) +
                          ", " + std::to_string(normal->y) + ", " + std::to_string(normal->z) +
                          "))",
                      entity, other);
}

// Two entities on a slab, with scripts and hooks that note each collision they hear of: who,
// told of whom, and the normal to two decimals.
class EntityCollisionTest : public EntityScriptTest {
protected:
    void SetUp() override {
        EntityScriptTest::SetUp();
        ground = new TestEntity("ground");
        Shape* slab = Shape::Box(0, 0, 0, 0, 0, 0, 25, 1, 25);
        ground->SetShape(slab);
        slab->Release();
        ground->SetCollisionType(Collision::Scene);
        ground->SetPosition(0, -0.5f, 0, true);
        Eval(
            "ground, first, second = a, b, nil "
            "function which(e) return rawequal(e, ground) and 'ground' or rawequal(e, first) and "
            "'first' or rawequal(e, second) and 'second' or '?' end "
            "local function round(v) v = math.floor(v * 100 + 0.5) / 100 "
            "return string.format('%.2f', v == 0 and 0 or v) end "
            "function facing(x, y, z) return round(x)..' '..round(y)..' '..round(z) end",
            ground);
        script = Script("Touch.lua",
                        "function Script:Collision(other, position, normal, speed) "
                        "note('script', which(self.entity), which(other), "
                        "facing(normal.x, normal.y, normal.z)) end\n");
    }
    void TearDown() override {
        for (Entity* entity : {first, second, static_cast<Entity*>(ground)}) {
            if (entity) entity->Release();
        }
        EntityScriptTest::TearDown();
    }

    // Two characters of mass 1 overlapping across x, heard as first and second; the second is
    // given the collision type.
    void ListenToTwoCharacters(int secondtype) {
        auto* one = new TestEntity("first");
        auto* two = new TestEntity("second");
        for (auto* character : {one, two}) {
            character->SetMass(1);
            character->SetPosition(character == one ? 0 : 0.5f, 0, 0, true);
            character->SetPhysicsMode(Entity::CharacterPhysics);
        }
        two->SetCollisionType(secondtype);
        Listen(one, two);
    }

    // The two entities the scripts call first and second, listening to collisions.
    void Listen(Entity* one, Entity* two) {
        first = one;
        second = two;
        Eval("first, second = a, b", one, two);
        for (Entity* entity : {static_cast<Entity*>(ground), one, two}) {
            if (!entity) continue;
            entity->AttachComponent(script);
            entity->AddHook(Hook::Collision, reinterpret_cast<void*>(&NoteCollisionHook));
        }
    }
    void Frame(int count = 1) {
        for (int n = 0; n < count; ++n) {
            clock.Step(17);
            world->Update();
        }
    }

    ManualClock clock;
    TestEntity* ground = nullptr;
    Entity* first = nullptr;
    Entity* second = nullptr;
    std::string script;
};

// Each contact of a step reaches the scripts of both entities, each told of the other and given
// the same normal, and then the hooks of both, the second with the normal turned round.
TEST_F(EntityCollisionTest, ContactsReachBothScriptsThenBothHooks) {
    auto* box = new TestEntity("box");
    Shape* cube = Shape::Box();
    box->SetShape(cube);
    cube->Release();
    box->SetCollisionType(Collision::Prop);
    box->SetMass(1);
    box->SetPosition(0, 0.5f, 0, true);
    Listen(box, nullptr);
    Frame(30);
    Notes();
    Frame();
    const Lines notes = Notes();
    ASSERT_FALSE(notes.empty());
    ASSERT_EQ(notes.size() % 4, 0u);
    for (size_t n = 0; n < notes.size(); n += 4) {
        // The library's pair order names the first; its normal points away from the second.
        const bool boxfirst = notes[n].rfind("script first", 0) == 0;
        const std::string a = boxfirst ? "first" : "ground", b = boxfirst ? "ground" : "first";
        const std::string facing = boxfirst ? "0.00 1.00 0.00" : "0.00 -1.00 0.00";
        const std::string back = boxfirst ? "0.00 -1.00 0.00" : "0.00 1.00 0.00";
        EXPECT_EQ(notes[n], "script " + a + " " + b + " " + facing);
        EXPECT_EQ(notes[n + 1], "script " + b + " " + a + " " + facing);
        EXPECT_EQ(notes[n + 2], "hook " + a + " " + b + " " + facing);
        EXPECT_EQ(notes[n + 3], "hook " + b + " " + a + " " + back);
    }
}

// Two characters that overlap push each other apart: the one whose step finds the overlap
// moves half of it away, and the scripts of both hear of it, the other's first, each with the
// push as the normal. Characters are no bodies of the library: their hooks hear nothing.
TEST_F(EntityCollisionTest, OverlappingCharactersTellTheirScriptsOnly) {
    ListenToTwoCharacters(Collision::Character);
    Frame();
    const Lines notes = Notes();
    ASSERT_GE(notes.size(), 2u);
    EXPECT_EQ(notes[0], "script second first -0.15 0.00 0.00");
    EXPECT_EQ(notes[1], "script first second -0.15 0.00 0.00");
    for (const std::string& note : notes) {
        EXPECT_EQ(note.rfind("hook", 0), std::string::npos) << note;
    }
    EXPECT_NEAR(first->charactercontroller->GetPosition().x, -0.15f, 0.01f);
}

// A character that is a trigger to another pushes neither: the scripts of both hear of the
// overlap, the other's first, with no point and no push.
TEST_F(EntityCollisionTest, CharactersOverlappingATriggerTellBothScriptsAndStay) {
    ListenToTwoCharacters(Collision::Trigger);
    Frame();
    const Lines notes = Notes();
    ASSERT_GE(notes.size(), 2u);
    EXPECT_EQ(notes[0], "script second first 0.00 0.00 0.00");
    EXPECT_EQ(notes[1], "script first second 0.00 0.00 0.00");
    EXPECT_NEAR(first->charactercontroller->GetPosition().x, 0, 1e-4f);
    EXPECT_NEAR(second->charactercontroller->GetPosition().x, 0.5f, 1e-4f);
}

TEST_F(EntityScriptTest, ADyingEntityCallsDeleteThenLetsGoOfItsScripts) {
    auto* entity = new TestEntity("e");
    std::string path = Noter("Bomb.lua", "bomb", {"Delete"});
    Component* bomb = entity->AttachComponent(path);
    Eval("keep = a", entity);
    PrintCapture capture;
    entity->Release();
    EXPECT_EQ(Notes(), Lines{"bomb Delete"});
    EXPECT_TRUE(capture.Contains("Deleting script \"" + String::Lower(path) + "\""));
    // The script's value of the entity reaches nothing, and keeps no field of it.
    EXPECT_EQ(Eval("return keep.bomb"), "nil");
    EXPECT_EQ(Eval("return next(componenttable)"), "nil");
    (void)bomb;
}

// A "Delete" script may give its dying entity scripts, as a copy onto it does: the entity must
// still leave the lists the world walks, or the next update calls the freed entity.
TEST_F(EntityScriptTest, ScriptsGivenToADyingEntityLeaveItOffTheUpdateLists) {
    Entity* source = Pivot::Create();
    source->AttachComponent(Noter("Mover.lua", "m", {"UpdateWorld", "UpdatePhysics"}));
    Entity* entity = Pivot::Create();
    entity->AttachComponent(Script("Heir.lua", "function Script:Delete() heir:CopyTo(self.entity, 0) end"));
    Eval("heir = a", source);
    entity->Release();
    for (const std::list<Entity*>* list : {&world->updateworldlist, &world->updatephysicslist}) {
        EXPECT_EQ(*list, std::list<Entity*>{source});
    }
    ManualClock clock;
    clock.Step(17);
    world->Update();
    EXPECT_EQ(Notes(), (Lines{"m UpdatePhysics", "m UpdateWorld"}));
    Eval("heir = nil");
    source->Release();
}

// A child's "Delete" script runs as its dying parent lets go of it, after the parent's own
// scripts and material went: what it copies onto the parent must go with the parent too.
TEST_F(EntityScriptTest, AChildsDeleteScriptCopyingOntoItsDyingParentLeavesNothingBehind) {
    Material* material = Material::Create();
    Entity* source = Pivot::Create();
    source->SetMaterial(material);
    source->AttachComponent(Noter("Mover.lua", "m", {"UpdateWorld"}));
    Entity* parent = Pivot::Create();
    Entity* child = Pivot::Create(parent);
    child->AttachComponent(Script("Heir.lua", "function Script:Delete() heir:CopyTo(dying, 0) end"));
    Eval("heir = a", source);
    Eval("dying = a", parent);
    parent->Release();
    EXPECT_EQ(material->GetRefCount(), 2);
    EXPECT_EQ(Eval("local n = 0 for _ in pairs(componenttable) do n = n + 1 end return n"), "1");
    Eval("heir, dying = nil, nil");
    source->Release();
    material->Release();
}

// A child's "Delete" script runs as its dying parent lets go of it, when nothing is left of the
// parent's own class: a copy or an instance of it is refused there, not made by no class.
TEST_F(EntityScriptTest, ADyingParentCannotBeCopiedFromItsChildsDeleteScript) {
    Pivot* parent = Pivot::Create();
    Pivot::Create(parent)->AttachComponent(
        Script("Copier.lua", "function Script:Delete()\n"
                             "    note('copies', dying:Copy(true), dying:Copy(false))\n"
                             "    note('instances', dying:Instance(true), dying:Instance(false))\n"
                             "end\n"));
    Eval("dying = a", parent);
    const int entities = world->CountEntities();
    PrintCapture print;
    parent->Release();
    Eval("dying = nil");
    EXPECT_EQ(Notes(), (Lines{"copies nil nil", "instances nil nil"}));
    EXPECT_EQ(world->CountEntities(), entities - 2);
    EXPECT_TRUE(print.Contains("Error: An entity on its way out cannot be copied."));
}

// A child's "Delete" script runs as its dying parent lets go of it: handing that parent to
// another entity's scripts, or calling the scripts a copy gave it, reaches an entity whose
// count is spent, which the call must not count back to life.
TEST_F(EntityScriptTest, ScriptsReachADyingParentFromItsChildsDeleteScript) {
    struct Case {
        const char* what;
        const char* call;
        Lines notes;
    };
    const Case cases[] = {
        {"handed to two scripts",
         "other:CallFunction('Take', dying)",
         {"a true", "b true", "called"}},
        {"its own copied script",
         "source:CopyTo(dying, 1) dying:CallFunction('Take', other)",
         {"a true", "called"}},
    };
    auto* other = new TestEntity("other");
    other->AttachComponent(Script("a.lua", "function Script:Take(o) note('a', o ~= nil) end\n"));
    other->AttachComponent(Script("b.lua", "function Script:Take(o) note('b', o ~= nil) end\n"));
    auto* source = new TestEntity("source");
    source->AttachComponent(dir.File("a.lua"));
    Eval("other, source = a, b", other, source);
    for (const Case& c : cases) {
        Pivot* parent = Pivot::Create();
        Pivot::Create(parent)->AttachComponent(
            Script("Hander.lua",
                   std::string("function Script:Delete() ") + c.call + " note('called') end\n"));
        Eval("dying = a", parent);
        const int entities = world->CountEntities();
        parent->Release();
        Eval("dying = nil");
        EXPECT_EQ(Notes(), c.notes) << c.what;
        EXPECT_EQ(world->CountEntities(), entities - 2) << c.what;
    }
    Eval("other, source = nil, nil");
    other->Release();
    source->Release();
}

// A child handed to an entity's scripts that the first script lets go of, with its parent: the
// parent must not take the call's hold for its own reference, or the later scripts are handed
// the freed child.
TEST_F(EntityScriptTest, AChildHandedToScriptsOutlivesItsParentUntilTheLastScript) {
    auto* entity = new TestEntity("e");
    auto* parent = new TestEntity("parent");
    auto* child = new TestEntity("child");
    child->SetParent(parent);
    Attach(entity, "a", {"Take"})->action = [&](const std::string&) {
        child->Release();
        parent->Release();
    };
    Attach(entity, "b", {"Take"});
    Trace().clear();
    EXPECT_TRUE(entity->CallFunction("Take", child));
    EXPECT_EQ(Trace(),
              (Lines{"e:script Take", "parent:~TestEntity", "e:script Take", "child:~TestEntity"}));
    entity->Release();
}

// A lone script that copies another entity onto its own and then lets go of the object it was
// handed: the scripts the copy gave are handed it too, so it must outlive them.
TEST_F(EntityScriptTest, AnObjectHandedToOneScriptOutlivesTheScriptsACopyAddsMeanwhile) {
    auto* entity = new TestEntity("e");
    auto* source = new TestEntity("source");
    auto* handed = new TestEntity("handed");
    entity->AttachComponent(
        Script("a.lua",
               "function Script:Take(o) note('a') source:CopyTo(self.entity, 0) "
               "o:Release() end\n"));
    source->AttachComponent(Script("b.lua", "function Script:Take(o) note('b', o ~= nil) end\n"));
    handed->AttachComponent(Script("Gone.lua", "function Script:Delete() note('gone') end\n"));
    Eval("source = a", source);
    EXPECT_TRUE(entity->CallFunction("Take", handed));
    EXPECT_EQ(Notes(), (Lines{"a", "b true", "gone"}));
    Eval("source = nil");
    entity->Release();
    source->Release();
}

}  // namespace

}  // namespace engine::test
