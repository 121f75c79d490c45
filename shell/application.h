#pragma once
// The application object: installs the error display, creates the main window, runs the loop.

#include <exception>
#include <memory>

#include "form1.h"

namespace tessivo {

class TApplication {
 public:
  // Makes ShowException the display of exceptions that escape event handlers.
  void Initialize();

  // Creates the main window, runs FormCreate and shows the window. An exception that
  // escapes FormCreate is shown and the rest of it skipped; the window is shown all the same.
  // `setup.allocate` stands in for the allocation of MidiFileBuffer (tests make it fail); when
  // it fails the window is not shown and ExitCode is 1.
  void CreateForm(TForm1*& form, FormSetup setup = {});

  // What the process ends with: 0, or 1 when the window could not start. The program returns
  // it from main, so that the window and its devices are taken down in order first.
  int ExitCode() const { return exit_code_; }

  // The event loop, until the main window is closed.
  void Run();

  void ShowException(const std::exception& error);

  // Destroys the main window.
  ~TApplication();

 private:
  std::unique_ptr<TForm1> form_;
  int exit_code_ = 0;
};

}  // namespace tessivo
