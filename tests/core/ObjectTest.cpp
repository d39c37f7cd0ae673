#include "core/Hook.h"
#include "core/Object.h"

#include "TestSupport.h"

#include <vector>

using namespace engine;

namespace {

std::vector<std::pair<int, Object*>> calls;
void FirstDeleteHook(Object* object) { calls.emplace_back(1, object); }
void SecondDeleteHook(Object* object) { calls.emplace_back(2, object); }

}  // namespace

TEST(Object, ReleaseOfNewObjectDeletesIt) {
    auto* object = new Object;
    object->AddHook(Hook::Delete, reinterpret_cast<void*>(&FirstDeleteHook));
    calls.clear();
    EXPECT_EQ(object->Release(), 0);
    ASSERT_EQ(calls.size(), 1u);
}

TEST(Object, AddRefThenReleaseKeepsIt) {
    auto* object = new Object;
    EXPECT_EQ(object->AddRef(), 2);
    EXPECT_EQ(object->Release(), 1);
    EXPECT_EQ(object->GetRefCount(), 1);
    object->Release();
}

TEST(Object, DeleteHooksRunInOrderWithTheObject) {
    auto* object = new Object;
    object->AddHook(Hook::Delete, reinterpret_cast<void*>(&FirstDeleteHook));
    object->AddHook(Hook::Delete, reinterpret_cast<void*>(&SecondDeleteHook));
    calls.clear();
    object->Release();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], std::make_pair(1, object));
    EXPECT_EQ(calls[1], std::make_pair(2, object));
}

TEST(Object, TextForms) {
    Object object;
    EXPECT_EQ(Object::GetAddress(nullptr), "0x00000000");
    EXPECT_EQ(object.ToString(), Object::GetAddress(&object));
    EXPECT_EQ(object.Debug(), "{}");
    EXPECT_EQ(object.GetClassName(), "Object");
}

TEST(Object, ReferenceCountErrorAtZero) {
    Object object;
    object.refcount = 0;
    EXPECT_ENGINE_ERROR(object.AddRef(), "Object reference count error.");
    EXPECT_ENGINE_ERROR(object.Release(), "Object reference count error.");
}
