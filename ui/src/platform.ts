import { hasBridge } from './shell/core';

const userAgent = typeof navigator !== 'undefined' ? navigator.userAgent : '';

// Fixed for the life of the page: the Android form of the views keys off this.
export const isAndroid: boolean = hasBridge() && userAgent.includes('Android');

// The desktop window draws no decorations of its own, so the page draws the title bar.
export const isDesktopShell: boolean = hasBridge() && !userAgent.includes('Android');
