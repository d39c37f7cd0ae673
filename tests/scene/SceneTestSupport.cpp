/*
 * Recording test doubles for the scene tests. Entities, cameras, script components, hooks, physics
 * bodies and the graphics driver each append "<name>:<event>" lines to one shared trace. Names
 * live in a map keyed by object address, so destructors and delete hooks can still report them. A
 * global gtest environment installs the single test graphics driver before any test runs.
 * SceneTest gives each test an empty trace, queries switched off and a new world, then releases
 * the world and clears the names.
 */
#include "SceneTestSupport.h"

namespace engine::test {

std::vector<std::string>& Trace() {
    static std::vector<std::string> lines;
    return lines;
}

std::map<const Object*, std::string>& Names() {
    static std::map<const Object*, std::string> names;
    return names;
}

std::string NameOf(const Object* object) {
    auto it = Names().find(object);
    // An object that was never named reads as "?", so a trace line still forms for it.
    return it == Names().end() ? "?" : it->second;
}

namespace {

void Record(const Object* object, const std::string& event) {
    Trace().push_back(NameOf(object) + ":" + event);
}

}  // namespace

TestEntity::TestEntity(const std::string& name) {
    classid = PivotClass;
    Names()[this] = name;
}

TestEntity::~TestEntity() { Record(this, "~TestEntity"); }

// The recursive flag is ignored. The result is a bare TestEntity with no children, named after the
// source with a prime added: "a" gives "a'".
Entity* TestEntity::Copy(bool) { return new TestEntity(NameOf(this) + "'"); }

Entity* TestEntity::Instance(bool) { return new TestEntity(NameOf(this) + "'"); }

TestCamera::TestCamera(const std::string& name) { Names()[this] = name; }

void TestCamera::Render() { Record(this, "render"); }

bool TestCamera::IsCulled(Entity* entity) { return culled.count(entity) > 0; }

void TestCamera::DrawBox(const AABB&, bool) { ++boxes; }

Entity* TestCamera::Copy(bool) { return new TestCamera(NameOf(this) + "'"); }

Entity* TestCamera::Instance(bool) { return new TestCamera(NameOf(this) + "'"); }

TestComponent::TestComponent(Entity* entity, std::set<std::string> names)
    : owner(NameOf(entity)), functions(std::move(names)) {}

bool TestComponent::HasFunction(const std::string& name) { return functions.count(name) > 0; }

bool TestComponent::CallFunction(const std::string& name, Object*) {
    // An unknown function returns false and leaves no trace, as if the script lacked it.
    if (!functions.count(name)) return false;
    Trace().push_back(owner + ":script " + name);
    if (action) action(name);
    return true;
}

bool TestComponent::CallFunction(const std::string& name, int, int) {
    return CallFunction(name, nullptr);
}

TestComponent* Attach(Entity* entity, const std::string& name, std::set<std::string> functions) {
    auto* component = new TestComponent(entity, std::move(functions));
    entity->components[name] = component;
    return component;
}

void RecordUpdateWorld(Entity* entity) { Record(entity, "UpdateWorld"); }
void RecordUpdatePhysics(Entity* entity) { Record(entity, "UpdatePhysics"); }
void RecordPostRender(Entity* entity) { Record(entity, "PostRender"); }
void RecordUpdateMatrix(Entity* entity) { Record(entity, "UpdateMatrix"); }
void RecordDraw(Entity* entity) { Record(entity, "Draw"); }
void RecordDrawEach(Entity* entity, Camera* camera) {
    Record(entity, "DrawEach " + NameOf(camera));
}
void RecordDelete(Object* object) { Record(object, "Delete hook"); }

void FakeQuery::Reset() {
    ++resets;
    // A reset sets 1000 samples instead of the default 100, so a test can tell whether a query was
    // reset before it was read.
    samples = 1000;
    state = 0;
}

OcclusionQuery* TestGraphicsDriver::CreateOcclusionQuery() {
    // With makequeries false, which is the per-test default, the world gets no query objects.
    return makequeries ? new FakeQuery : nullptr;
}

void TestGraphicsDriver::SetShader(Shader* shader) {
    if (!shader) Trace().push_back("driver:no shader");
}

TestGraphicsDriver* TestDriver() {
    static auto* driver = new TestGraphicsDriver;
    return driver;
}

namespace {

// Every scene test runs on the test driver.
class SceneEnvironment : public ::testing::Environment {
public:
    // Runs once before all tests, so every world made in a test sees this driver as current.
    void SetUp() override { GraphicsDriver::SetCurrent(TestDriver()); }
};

const auto* environment = ::testing::AddGlobalTestEnvironment(new SceneEnvironment);

}  // namespace

void SceneTest::SetUp() {
    Trace().clear();
    TestDriver()->makequeries = false;
    world = World::Create();
}

void SceneTest::TearDown() {
    world->Release();
    EXPECT_EQ(World::GetCurrent(), nullptr);
    // Cleared only after the release, so destructors that run during the release can still name
    // their objects in the trace.
    Names().clear();
}

void FakeBody::SetCollisionType(int type) { collisiontype = type; }

void FakeBody::SetMatrix(const Mat4& m, const Quat&) {
    ++matrices;
    lastmatrix = m;
}

void FakeBody::SetScale(const Vec3&) {}

Vec3 FakeBody::GetVelocity() { return velocity; }

Shape* FakeBody::GetShape() { return shape; }

void FakeBody::Free() {
    entity = nullptr;
    delete this;
}

void TestSimulation::Update() { Trace().push_back("simulation:update"); }

Body* TestPhysicsDriver::CreateBody() { return new FakeBody(this); }

Simulation* TestPhysicsDriver::CreateSimulation() { return new TestSimulation(this); }

int TestPhysicsDriver::GetCollisionResponse(int type0, int type1) {
    // A pair listed in either order means no collision. With ignored = {(1,2)}, both (1,2) and
    // (2,1) give 0, and any other pair gives 1.
    return ignored.count({type0, type1}) || ignored.count({type1, type0}) ? 0 : 1;
}

}  // namespace engine::test
