// Entry point of the app module (written with the app start-up).
