#pragma once

// The application's one wiring point: every hook by which a subsystem is called from below, or from
// a subsystem that comes later, is installed here and nowhere else (not as a side effect of making a
// singleton). The start order calls installSubsystemHooks() once, before its first step; tests that
// need the application's wiring call it too (through the test world), so a test that empties the
// hooks can always get them back.
//
// Two seam styles, one per purpose:
// - What the GUI provides to core (CoreUi, WindowControl) is an installable interface. The GUI's
//   implementations are installed by the GUI side of the start order, next to where the root view
//   is made; core tests install recording fakes.
// - Calls into subsystems above or after the caller are plain hook structs or functions: core's
//   (ApiHooks, the path-style source, the comm client count) are filled in installSubsystemHooks();
//   the start order's own (StartHooks, on the GUI side) in the start order's installGuiHooks(). An
//   empty hook gives its neutral answer, so the caller keeps its shape until the subsystem exists.
//
// UI thread only. The hooks reach their singletons on first use, so installing them makes nothing.
void installSubsystemHooks();

// Empties every hook installSubsystemHooks() fills: the client's call log sink, ApiHooks, RemotesHooks, the
// path-style source, ConnectionHooks (the mount-options follow-up, the reschedule), the comm client count, the
// job runner's and the scheduler's batch hooks, the desktop notifications' response handler, the transfer tab's
// retry, the usage-event hooks of core; and core's slots that the GUI fills (MountUi, the pickers, the job
// details of a notice). For tests, between cases; the application never calls it.
void resetSubsystemHooks();
