// The socket frames belong to the flash service, which Windows does not have: the codec
// alone is built there.
