// The flash service is Linux's: nothing of it is built for Windows.
