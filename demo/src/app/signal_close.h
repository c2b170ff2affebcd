// Closing the main window on SIGINT or SIGTERM.
#pragma once

class QDialog;

// Closes the main window like its close button. Modal dialogs above it are
// cancelled first, one every 100 ms (a dialog may refuse while it works), so that
// each nested dialog has returned before the window runs its close sequence.
void CloseOnSignal(QDialog* window);
