#pragma once

class QAbstractScrollArea;

// In a scrolling form the mouse wheel scrolls the form: its combo boxes, sliders and spin boxes
// take the wheel only while they have keyboard focus (and no longer take focus from it).
// Controls added to the form later are guarded too.
namespace WheelGuard {

// Guards every control inside form's scrolled content; the guard lives as long as form.
void install(QAbstractScrollArea *form);

} // namespace WheelGuard
