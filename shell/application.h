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
  void CreateForm(TForm1*& form, FormSetup setup = {});

  // The event loop, until the main window is closed.
  void Run();

  void ShowException(const std::exception& error);

  // Destroys the main window.
  ~TApplication();

 private:
  std::unique_ptr<TForm1> form_;
};

}  // namespace tessivo
