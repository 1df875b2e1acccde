// An expression: how many characters the scroll area shows, or -1 before the page has built it.
document.getElementById('scrollContent') ? document.getElementById('scrollContent').textContent.length : -1
