// The application's global variables.
