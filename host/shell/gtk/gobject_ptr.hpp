#pragma once
// Owning pointers for GLib objects, so toolkit references are released on every path.
#include <glib-object.h>

#include <memory>

namespace velto {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

// A GDestroyNotify for an object whose ownership was handed to GLib with std::unique_ptr::release().
template <typename T>
void delete_released(gpointer object) {
  const std::unique_ptr<T> owner(static_cast<T*>(object));
}

}  // namespace velto
