// Found first by the libraries that link Qt Core alone (the text model, the code page):
// every Qt Widgets header includes this one, so such an include stops the build here.
#error "This library links Qt Core alone: it may not include a Qt Widgets header."
