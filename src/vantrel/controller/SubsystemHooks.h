#pragma once

// The application's one wiring point: every hook by which a subsystem is called from below, or from
// a subsystem that comes later, is installed here and nowhere else (not as a side effect of making a
// singleton). The start order calls installSubsystemHooks() once, before its first step; tests that
// need the application's wiring call it too (through the test world), so a test that empties the
// hooks can always get them back.
//
// Two seam styles, one per purpose:
// - What the GUI provides to core (CoreUi, WindowControl, MountUi, NoticeUi, ConnectionUi) is an
//   installable interface. The GUI's implementations are installed by the GUI side of the start order,
//   next to where the root view is made; core tests install recording fakes.
// - Calls into subsystems above or after the caller are hook structs: core's (ApiHooks, RemotePathHooks,
//   ConnectionHooks, ...) are filled in installSubsystemHooks(); the GUI's own (ShellViews, TrayHooks, ...) in
//   the start order's installGuiHooks(). An empty hook gives its neutral answer, so the caller keeps its
//   shape until the subsystem exists.
//
// UI thread only. The hooks reach their singletons on first use, so installing them makes nothing.
void installSubsystemHooks();

// Seen by tests: each case starts from hooks of its own; the application fills them once and never
// empties them. Empties every hook installSubsystemHooks() fills: the client's call log sink, ApiHooks, RemotesHooks,
// RemotePathHooks, ConnectionHooks (the mount-options follow-up, the reschedule), CommClientHooks (the comm
// link's jobs question), the job runner's and the scheduler's batch
// hooks, DesktopNotificationHooks, the transfer tab's retry, the usage-event hooks of core; and core's
// interfaces that the GUI installs (MountUi, NoticeUi, ConnectionUi). For tests, between cases; the application
// never calls it.
void resetSubsystemHooks();
