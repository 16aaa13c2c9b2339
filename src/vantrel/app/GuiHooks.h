#pragma once

class Vantrel;

// The GUI side of the wiring point (controller/SubsystemHooks.h): what the views provide to core and
// to each other, installed once the root view is made. The GUI's implementations of core's interfaces
// (CoreUi, WindowControl, MountUi), the presenter of the global alert, the views the main page hosts (ShellViews), the
// views above the job editor (JobEditorHooks), the tray (TrayHooks), and the GUI's answers to core's hook slots (the
// pickers, the job details of a notice) are installed here; a later view adds its line here, and a hook it cannot fill
// yet is listed as not built in the wiring test. UI thread only.
void installGuiHooks(Vantrel *root);

// Seen by tests: each case starts from hooks of its own; the application installs them once and never
// empties them. Empties every hook that the GUI declares for its own views (ShellViews, JobEditorHooks,
// TrayHooks, the settings' connection manager opener). Core's hook slots,
// also those the GUI fills, are emptied by resetSubsystemHooks(). For tests, between cases; the
// application never calls it.
void resetGuiHooks();
