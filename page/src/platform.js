// Decided once per load: the Windows layout applies when the user agent names Windows.
export const isWindows = navigator.userAgent.includes('Windows');
